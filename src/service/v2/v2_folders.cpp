#include "service/v2/v2_folders.h"

#include <set>

namespace pixhoard::v2 {
namespace {

std::string text_of(const QJsonObject& object, const char* name) {
  return object.value(QLatin1String(name)).toString().toStdString();
}

std::string without_query(const std::string& uri) { return uri.substr(0, uri.find('?')); }

struct Pending {
  std::string children_uri;
  std::vector<std::string> folders;
};

}  // namespace

const std::vector<std::string>* FolderTree::folders_of(const std::string& node_id,
                                                       const std::string& album_key) const {
  if (!node_id.empty()) {
    const auto found = by_node.find(node_id);
    if (found != by_node.end()) return &found->second;
  }
  const auto found = by_album_key.find(album_key);
  return found == by_album_key.end() ? nullptr : &found->second;
}

std::string album_key_of(const std::string& album_uri) {
  const std::string path = without_query(album_uri);
  const std::string marker = "/album/";
  const std::size_t at = path.rfind(marker);
  if (at == std::string::npos) return {};
  const std::string key = path.substr(at + marker.size());
  return key.find_first_of("/!") == std::string::npos ? key : std::string();
}

namespace {

// One folder's listing as it came, with the reason it is incomplete ("" when whole).
struct Listing {
  std::vector<QJsonObject> nodes;
  std::string incomplete;
};

Listing read_listing(V2Api& api, const std::string& children_uri) {
  Listing listing;
  std::set<std::string> ids;
  try {
    const std::optional<std::int64_t> total =
        api.for_each_item(children_uri, QStringLiteral("Node"), [&](const QJsonObject& node) {
          const std::string id = text_of(node, "NodeID");
          // The account may change while its pages are read: a node seen twice is kept once.
          if (!id.empty() && !ids.insert(id).second) return;
          listing.nodes.push_back(node);
        });
    check_total(listing.nodes.size(), total);
  } catch (const ListIncomplete& e) {
    listing.incomplete = e.what();
  }
  return listing;
}

std::string folder_list_name(const std::vector<std::string>& folders) {
  if (folders.empty()) return "account's top folder";
  std::string path;
  for (const std::string& folder : folders) path += (path.empty() ? "" : "/") + folder;
  return "folder \"" + path + "\"";
}

}  // namespace

FolderTree read_folder_tree(V2Api& api, const std::string& root_node, const PageReading& reading) {
  FolderTree tree;
  std::set<std::string> read;
  // Breadth first: a deep tree costs memory for the queue, never the stack,
  // and one depth's folders are read side by side.
  std::vector<Pending> level{{without_query(root_node) + "!children", {}}};
  read.insert(level.front().children_uri);
  while (!level.empty()) {
    std::vector<Listing> listings(level.size());
    read_side_by_side(
        level.size(),
        [&](std::size_t i) { listings[i] = read_listing(api, level[i].children_uri); }, reading);
    std::vector<Pending> next_level;
    for (std::size_t i = 0; i < level.size(); ++i) {
      const Pending& folder = level[i];
      if (!listings[i].incomplete.empty()) {
        tree.incomplete.push_back({folder_list_name(folder.folders), listings[i].incomplete});
      }
      for (const QJsonObject& node : listings[i].nodes) {
        const std::string type = text_of(node, "Type");
        const std::string id = text_of(node, "NodeID");
        if (type == "Album") {
          if (!id.empty()) tree.by_node.emplace(id, folder.folders);
          const std::string key = album_key_of(link_of(node, QStringLiteral("Album")));
          if (!key.empty()) tree.by_album_key.emplace(key, folder.folders);
          continue;
        }
        if (type != "Folder") continue;  // a page holds no albums
        // Deeper than any path the file system takes: a tree made to go on for ever.
        constexpr std::size_t kDeepest = 128;
        if (folder.folders.size() >= kDeepest) continue;
        // HasChildren may be absent: then the folder is read to find out.
        const QJsonValue has_children = node.value(QStringLiteral("HasChildren"));
        if (has_children.isBool() && !has_children.toBool()) continue;
        std::string children = link_of(node, QStringLiteral("ChildNodes"));
        if (children.empty() && !id.empty()) children = "/api/v2/node/" + id + "!children";
        if (children.empty() || !read.insert(without_query(children)).second) continue;
        std::string name = text_of(node, "Name");
        if (name.empty()) name = text_of(node, "UrlName");
        std::vector<std::string> folders = folder.folders;
        folders.push_back(name);
        next_level.push_back({without_query(children), std::move(folders)});
      }
    }
    level = std::move(next_level);
  }
  return tree;
}

}  // namespace pixhoard::v2
