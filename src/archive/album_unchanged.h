#pragma once
// The rule that spares an album its image list: the service says it has not
// changed since it was last listed to the end, and every file the index holds
// of it is still there at its recorded size.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_records.h"
#include "service/image_source.h"

namespace pixhoard {

// What the album list says against what the index remembers. Never true for
// an album whose list says nothing of its changes (the old API), nor, for a
// run that keeps sidecars, for one last listed without writing them: whether
// the service counts a changed caption as a change of the album is not known,
// so the photos' metadata is only known current from a listing that kept it.
bool album_unchanged(const IndexedAlbum& indexed, const AlbumRef& album, bool sidecars_wanted);

// Every one of `files` (ArchiveIndex::files_of: those of images not gone from
// the service) is a regular file of its recorded size below `output_folder`,
// with no second name (a part file a cut left linked to it): how many there
// are then, std::nullopt when one is not.
std::optional<std::size_t> files_present(const std::string& output_folder,
                                         const std::vector<StoredFile>& files);

}  // namespace pixhoard
