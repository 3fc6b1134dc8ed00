#pragma once
// The owner's folder tree on the current API, read from the root node down:
// for each album, the names of the folders above it.

#include <map>
#include <string>
#include <vector>

#include "service/v2/v2_api.h"

namespace pixhoard::v2 {

struct FolderTree {
  // By the album's NodeID and by its AlbumKey (from the node's Album link):
  // folder names, outermost first.
  std::map<std::string, std::vector<std::string>> by_node;
  std::map<std::string, std::vector<std::string>> by_album_key;

  // The folders above an album, or nullptr when the tree does not hold it.
  const std::vector<std::string>* folders_of(const std::string& node_id,
                                             const std::string& album_key) const;
};

// Reads `root_node` ("/api/v2/node/<id>", the user's Uris.Node) and every
// folder below it that has children, page after page. A node seen before is
// not read again, so a tree that loops ends. Throws ServiceRefusal or HttpError.
FolderTree read_folder_tree(V2Api& api, const std::string& root_node);

// The album's key in an Album link: "/api/v2/album/<key>" -> "<key>".
std::string album_key_of(const std::string& album_uri);

}  // namespace pixhoard::v2
