// The fake's node tree: the root folder, folders made from the albums'
// url_paths (and any named in Account::folders), and the albums in them.
#include <algorithm>
#include <map>
#include <set>

#include "fake_service_v2/fake_impl.h"
#include "fake_service_v2/json_text.h"

namespace pixhoard::fake_v2 {
namespace {

// Gives the part of the path before its last slash. A slash at position 0, or no slash at all,
// gives "". For example, "/Travel/Paris-2019" gives "/Travel", and "/Travel" gives "". Top-level
// folders and albums therefore share the parent "", which is the key the root node looks up.
std::string parent_of(const std::string& url_path) {
  const std::size_t slash = url_path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : url_path.substr(0, slash);
}

// Takes the text after the last slash. With no slash, rfind gives npos, and npos + 1 wraps to 0,
// so the whole string is the slug.
std::string slug_of(const std::string& url_path) { return url_path.substr(url_path.rfind('/') + 1); }

// Every folder path, sorted: a folder's NodeID is "f<its place>".
std::vector<std::string> folder_paths(const Account& account) {
  // The set removes duplicate paths and keeps them in byte order. A folder's place is therefore
  // its rank among all folder paths, so adding a folder shifts the NodeIDs of the folders sorted
  // after it.
  std::set<std::string> paths;
  const auto add_with_parents = [&](std::string path) {
    // Walks upward and inserts each level. "/Travel/France" inserts "/Travel/France", then
    // "/Travel", and stops at "".
    for (; !path.empty(); path = parent_of(path)) paths.insert(path);
  };
  // Only an album's parents become folders, never the album path itself. An album at "/Paris" adds
  // no folder.
  for (const Album& album : account.albums) add_with_parents(parent_of(album.url_path));
  for (const Folder& folder : account.folders) add_with_parents(folder.url_path);
  return {paths.begin(), paths.end()};
}

}  // namespace

// Album IDs start with "n" and folder IDs with "f", so node_api never reads an album ID as a
// folder index.
std::string album_node_id(const Album& album) { return "n" + album.key; }

// Builds the tree on the first call and returns the kept copy after that. set_account clears it,
// so the stored album indices never point into a replaced account.
const FakeServiceV2::Impl::NodeTree& FakeServiceV2::Impl::nodes() {
  if (node_tree) return *node_tree;
  NodeTree tree;
  tree.folders = folder_paths(account);
  for (std::size_t i = 0; i < tree.folders.size(); ++i) {
    tree.place.emplace(tree.folders[i], i);
    // Groups each folder's place under its parent path. Top-level folders are grouped under "".
    tree.folders_in[parent_of(tree.folders[i])].push_back(i);
  }
  for (std::size_t i = 0; i < account.albums.size(); ++i) {
    // Stores each album's index into account.albums, grouped under its parent folder path.
    tree.albums_in[parent_of(account.albums[i].url_path)].push_back(i);
  }
  node_tree = std::move(tree);
  return *node_tree;
}

bool FakeServiceV2::Impl::node_api(const Request& record, httplib::Response& response,
                                   const std::function<std::string(const std::string&)>& link) {
  const std::string prefix = "/api/v2/node/";
  const std::string suffix = "!children";
  const std::string& path = record.path;
  // The path must start with "/api/v2/node/" and end with "!children". The size check keeps the
  // prefix and suffix from overlapping before the ID is cut out. For example,
  // "/api/v2/node/f3!children" gives the ID "f3".
  if (path.rfind(prefix, 0) != 0 || path.size() < prefix.size() + suffix.size() ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  const NodeTree& tree = nodes();
  const std::vector<std::string>& folders = tree.folders;
  const auto folder_id = [&](const std::string& folder) {
    return "f" + std::to_string(tree.place.at(folder));
  };
  std::string parent;
  // "root" followed by the account's nick names the root. For the root, parent stays "", which
  // matches the top-level keys.
  if (id != "root" + account.nick) {
    std::size_t index = folders.size();
    // Only "f" followed by digits is parsed. If stoul throws on a number too large, index stays at
    // folders.size(). That, an index out of range, or any other ID (an album's "n…" included) is
    // answered with 404.
    if (id.size() > 1 && id[0] == 'f' && id.find_first_not_of("0123456789", 1) == std::string::npos) {
      try {
        index = std::stoul(id.substr(1));
      } catch (const std::exception&) {
      }
    }
    if (index >= folders.size()) {
      refuse(response, 404, "Not Found");
      return true;
    }
    parent = folders[index];
  }

  std::vector<std::string> children;
  // A static empty vector lets the lambda return a reference for a parent that has no children.
  static const std::vector<std::size_t> kNone;
  const auto in = [&](const std::map<std::string, std::vector<std::size_t>>& by_parent)
      -> const std::vector<std::size_t>& {
    const auto found = by_parent.find(parent);
    return found == by_parent.end() ? kNone : found->second;
  };
  // Folders come first, in sorted path order, then albums in account order.
  for (const std::size_t place : in(tree.folders_in)) {
    const std::string& folder = folders[place];
    // HasChildren is true when the folder is the parent of any folder or any album.
    const bool has_children = tree.folders_in.count(folder) > 0 || tree.albums_in.count(folder) > 0;
    std::string name = slug_of(folder);
    // When several Folder entries share this path, the last one's name wins. With none, the slug
    // is the name.
    for (const Folder& named : account.folders) {
      if (named.url_path == folder) name = named.name;
    }
    JsonObject uris;
    uris.add("ChildNodes", link(prefix + folder_id(folder) + suffix));
    JsonObject json;
    json.add("NodeID", json_string(folder_id(folder)));
    json.add("Type", json_string("Folder"));
    json.add("Name", json_string(name));
    json.add("UrlName", json_string(slug_of(folder)));
    json.add("HasChildren", has_children ? "true" : "false");
    json.add("Uris", uris.text());
    children.push_back(json.text());
  }
  for (const std::size_t place : in(tree.albums_in)) {
    const Album& album = account.albums[place];
    JsonObject uris;
    uris.add("Album", link("/api/v2/album/" + album.key));
    JsonObject json;
    json.add("NodeID", json_string(album_node_id(album)));
    json.add("Type", json_string("Album"));
    json.add("Name", json_string(album.name));
    json.add("UrlName", json_string(slug_of(album.url_path)));
    json.add("HasChildren", "false");
    json.add("Uris", uris.text());
    children.push_back(json.text());
  }
  // All children are built first; page() then picks the slice the request's paging asks for.
  const auto item = [&](int index) { return children[static_cast<std::size_t>(index)]; };
  json_reply(response, 200, page(static_cast<int>(children.size()), item, record, "Node"));
  return true;
}

}  // namespace pixhoard::fake_v2
