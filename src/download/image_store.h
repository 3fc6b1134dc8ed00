#pragma once
// The image store: one image of an album, from its ID to a whole file in the
// album's folder below the output folder.

#include <functional>
#include <string>

#include "download/download_job.h"

namespace pixhoard {

class HttpClient;

// Shows a message on the user-interface thread and returns once the user has
// closed it.
using FolderMessage = std::function<void(const std::string& text)>;

// Asks the service for the image's URL, makes the album folder when missing,
// and stores the file unless it exists and the job does not overwrite. Returns
// the text the job shows for the image:
//   "...\<album folder>\<file>"                          stored
//   "<file> already exists. Skipping this file."           kept as it was
//   "Error creating directory."                            folder missing, not creatable
//   "Image <id> has no usable file name. Skipping this file."
// Other failures (HTTP, file system) are thrown; the file under the image's
// name is then as it was before the call.
std::string fetch_image(HttpClient& httpc, const DownloadJob& job, const std::string& image_id,
                        const std::string& album_entry, const FolderMessage& show_folder_message);

}  // namespace pixhoard
