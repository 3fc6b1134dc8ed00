#include "service/v2/v2_albums.h"

#include <QString>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "service/service_refusal.h"
#include "service/v2/json_number.h"
#include "service/v2/v2_folders.h"

namespace pixhoard::v2 {
namespace {

// What the archive index compares to tell an unchanged album.
void read_album_changes(const QJsonObject& album, AlbumInfo& info) {
  info.last_updated = album.value(QStringLiteral("LastUpdated")).toString().toStdString();
  info.images_last_updated =
      album.value(QStringLiteral("ImagesLastUpdated")).toString().toStdString();
  if (const auto count = whole_number(album, "ImageCount")) info.image_count = *count;
}

}  // namespace

namespace {

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Each album's folders from the node tree. An album the tree does not hold
// (made while it was read) falls back to its UrlPath's slugs, and so does
// every album of an account whose user names no root node. When a folder's
// listing was incomplete, such an album is left out instead: its slugs would
// move a folder the archive has under the owner's names.
void place_in_folders(V2Api& api, const std::string& root_node,
                      const std::vector<std::string>& node_ids, std::vector<AlbumInfo>& albums,
                      std::vector<IncompleteList>& incomplete, const PageReading& reading) {
  FolderTree tree = root_node.empty() ? FolderTree{} : read_folder_tree(api, root_node, reading);
  const bool whole = tree.incomplete.empty();
  for (IncompleteList& list : tree.incomplete) incomplete.push_back(std::move(list));
  std::vector<AlbumInfo> placed;
  placed.reserve(albums.size());
  for (std::size_t i = 0; i < albums.size(); ++i) {
    const std::vector<std::string>* folders = tree.folders_of(node_ids[i], albums[i].id);
    if (!folders && !whole) continue;
    albums[i].folders = folders ? *folders : split_path(albums[i].category);
    placed.push_back(std::move(albums[i]));
  }
  albums = std::move(placed);
}

}  // namespace

std::string folder_of(const std::string& url_path) {
  std::string path = url_path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos) return {};
  path.resize(last);
  const std::size_t first = path.find_first_not_of('/');
  return first == std::string::npos ? std::string() : path.substr(first);
}

namespace {

std::string nickname_of(const QJsonObject& user) {
  return user.value(QStringLiteral("NickName")).toString().toStdString();
}

}  // namespace

std::string auth_user_nickname(V2Api& api) {
  const QJsonObject user = api.get("/api/v2!authuser").value(QStringLiteral("User")).toObject();
  std::string nickname = nickname_of(user);
  if (nickname.empty()) {
    throw ServiceRefusal("The service's reply names no user for this sign-in.", {}, {});
  }
  return nickname;
}

std::vector<AlbumInfo> list_albums(V2Api& api, std::string* nickname,
                                   std::vector<IncompleteList>* incomplete,
                                   const PageReading& reading, const AlbumListProgress& progress) {
  const QJsonObject user = api.get("/api/v2!authuser").value(QStringLiteral("User")).toObject();
  if (nickname != nullptr) *nickname = nickname_of(user);
  const std::string albums_uri = link_of(user, QStringLiteral("UserAlbums"));
  if (albums_uri.empty()) {
    throw ServiceRefusal("The service's reply names no album list for this account.", {}, {});
  }
  std::vector<AlbumInfo> albums;
  std::vector<std::string> node_ids;
  std::set<std::string> keys;
  std::vector<IncompleteList> gaps;
  const auto each = [&](const QJsonObject& album) {
    AlbumInfo info;
    info.id = album.value(QStringLiteral("AlbumKey")).toString().toStdString();
    // The account may change while its pages are read: an album seen twice is kept once.
    if (info.id.empty() || !keys.insert(info.id).second) return;
    info.title = album.value(QStringLiteral("Name")).toString().toStdString();
    if (info.title.empty()) info.title = album.value(QStringLiteral("Title")).toString().toStdString();
    info.category = folder_of(album.value(QStringLiteral("UrlPath")).toString().toStdString());
    info.name = info.title.empty() ? info.id : info.title;
    node_ids.push_back(album.value(QStringLiteral("NodeID")).toString().toStdString());
    read_album_changes(album, info);
    albums.push_back(std::move(info));
  };
  PageReading album_pages = reading;
  if (progress) {
    album_pages.after_page = [&](const QJsonObject& pages) {
      std::optional<std::size_t> total;
      const auto count = whole_number(pages, "Total");
      if (count && *count >= 0) total = static_cast<std::size_t>(*count);
      progress(albums.size(), total);
    };
  }
  try {
    check_total(keys.size(), read_pages(api, albums_uri, QStringLiteral("Album"), each,
                                        album_fields(), album_pages));
  } catch (const ListIncomplete& e) {
    // The albums read are still worth fetching; the list only says nothing of those it lacks.
    gaps.push_back({"album list", e.what()});
  }
  place_in_folders(api, link_of(user, QStringLiteral("Node")), node_ids, albums, gaps, reading);
  if (!gaps.empty()) {
    if (incomplete == nullptr) throw ListIncomplete(gaps.front().text());
    for (IncompleteList& gap : gaps) incomplete->push_back(std::move(gap));
  }
  // The order the album list shows its lines in; each line made once, not at
  // every comparison (15,000 albums take 200,000 of them).
  std::vector<std::pair<QString, std::size_t>> lines;
  lines.reserve(albums.size());
  for (std::size_t at = 0; at < albums.size(); ++at) {
    lines.emplace_back(QString::fromStdString(album_entry(albums[at])), at);
  }
  std::sort(lines.begin(), lines.end());
  std::vector<AlbumInfo> sorted;
  sorted.reserve(albums.size());
  for (const auto& line : lines) sorted.push_back(std::move(albums[line.second]));
  return sorted;
}

}  // namespace pixhoard::v2
