#pragma once
// The store's step for a photo's XMP sidecar, once the photo is under its name
// (stored now, or found there): written, brought up to date or left to whoever
// edited it, as the job and the archive index say.

#include <string>

#include "download/image_store.h"

namespace pixhoard {

// Does nothing for a dry run, a job without sidecars, or an image of the old
// API (which gives no metadata). Tells of a sidecar kept out of date through
// the context's folder_problem. Throws std::runtime_error when the sidecar or
// its record cannot be written.
void keep_sidecar(const StoreContext& context, const AlbumRef& album, const std::string& image_id,
                  const std::string& file_path, const ImageMetadata& metadata);

}  // namespace pixhoard
