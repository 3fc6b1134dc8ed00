#pragma once
// The owner's folder tree on the current API, read from the root node down:
// for each album, the names of the folders above it.

#include <map>
#include <string>
#include <vector>

#include "service/incomplete_list.h"
#include "service/v2/page_reader.h"
#include "service/v2/v2_api.h"

namespace pixhoard::v2 {

struct FolderTree {
  // By the album's NodeID and by its AlbumKey (from the node's Album link):
  // folder names, outermost first.
  std::map<std::string, std::vector<std::string>> by_node;
  std::map<std::string, std::vector<std::string>> by_album_key;
  // Folders whose listing looped or fell short: what lies below them may be
  // missing from the maps above.
  std::vector<IncompleteList> incomplete;

  // The folders above an album, or nullptr when the tree does not hold it.
  const std::vector<std::string>* folders_of(const std::string& node_id,
                                             const std::string& album_key) const;
};

// Reads `root_node` ("/api/v2/node/<id>", the user's Uris.Node) and every
// folder below it that has children, one depth after another, up to
// `reading.pages_at_once` folders' listings at once; the tree is the same
// whichever listing comes in first. A node seen before is not read again, so
// a tree that loops ends. A listing that loops or falls short of its Total is
// kept as far as it goes and named in `incomplete`. Throws ServiceRefusal or
// HttpError when a listing fails.
FolderTree read_folder_tree(V2Api& api, const std::string& root_node,
                            const PageReading& reading = {});

// The album's key in an Album link: "/api/v2/album/<key>" -> "<key>".
std::string album_key_of(const std::string& album_uri);

}  // namespace pixhoard::v2
