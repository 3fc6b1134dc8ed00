#include "service/v2/v2_folders.h"

#include <deque>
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

FolderTree read_folder_tree(V2Api& api, const std::string& root_node) {
  FolderTree tree;
  std::set<std::string> read;
  // Breadth first: a deep tree costs memory for the queue, never the stack.
  std::deque<Pending> pending{{without_query(root_node) + "!children", {}}};
  read.insert(pending.front().children_uri);
  while (!pending.empty()) {
    const Pending folder = std::move(pending.front());
    pending.pop_front();
    api.for_each_item(folder.children_uri, QStringLiteral("Node"), [&](const QJsonObject& node) {
      const std::string type = text_of(node, "Type");
      const std::string id = text_of(node, "NodeID");
      if (type == "Album") {
        if (!id.empty()) tree.by_node.emplace(id, folder.folders);
        const std::string key = album_key_of(link_of(node, QStringLiteral("Album")));
        if (!key.empty()) tree.by_album_key.emplace(key, folder.folders);
        return;
      }
      if (type != "Folder") return;  // a page holds no albums
      // Deeper than any path the file system takes: a tree made to go on for ever.
      constexpr std::size_t kDeepest = 128;
      if (folder.folders.size() >= kDeepest) return;
      // HasChildren may be absent: then the folder is read to find out.
      const QJsonValue has_children = node.value(QStringLiteral("HasChildren"));
      if (has_children.isBool() && !has_children.toBool()) return;
      std::string children = link_of(node, QStringLiteral("ChildNodes"));
      if (children.empty() && !id.empty()) children = "/api/v2/node/" + id + "!children";
      if (children.empty() || !read.insert(without_query(children)).second) return;
      std::string name = text_of(node, "Name");
      if (name.empty()) name = text_of(node, "UrlName");
      std::vector<std::string> folders = folder.folders;
      folders.push_back(name);
      pending.push_back({without_query(children), std::move(folders)});
    });
  }
  return tree;
}

}  // namespace pixhoard::v2
