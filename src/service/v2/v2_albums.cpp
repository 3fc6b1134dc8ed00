#include "service/v2/v2_albums.h"

#include <QString>

#include <algorithm>
#include <set>

#include "service/service_refusal.h"

namespace pixhoard::v2 {
namespace {

// What the archive index compares to tell an unchanged album.
void read_album_changes(const QJsonObject& album, AlbumInfo& info) {
  info.last_updated = album.value(QStringLiteral("LastUpdated")).toString().toStdString();
  info.images_last_updated =
      album.value(QStringLiteral("ImagesLastUpdated")).toString().toStdString();
  const QJsonValue count = album.value(QStringLiteral("ImageCount"));
  bool ok = count.isDouble();
  const qint64 value = ok ? count.toInteger(-1) : count.toString().toLongLong(&ok);
  if (ok && value >= 0) info.image_count = value;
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

std::vector<AlbumInfo> list_albums(V2Api& api, std::string* nickname) {
  const QJsonObject user = api.get("/api/v2!authuser").value(QStringLiteral("User")).toObject();
  if (nickname != nullptr) *nickname = nickname_of(user);
  const std::string albums_uri = link_of(user, QStringLiteral("UserAlbums"));
  if (albums_uri.empty()) {
    throw ServiceRefusal("The service's reply names no album list for this account.", {}, {});
  }
  std::vector<AlbumInfo> albums;
  std::set<std::string> keys;
  api.for_each_item(albums_uri, QStringLiteral("Album"), [&](const QJsonObject& album) {
    AlbumInfo info;
    info.id = album.value(QStringLiteral("AlbumKey")).toString().toStdString();
    // The account may change while its pages are read: an album seen twice is kept once.
    if (info.id.empty() || !keys.insert(info.id).second) return;
    info.title = album.value(QStringLiteral("Name")).toString().toStdString();
    if (info.title.empty()) info.title = album.value(QStringLiteral("Title")).toString().toStdString();
    info.category = folder_of(album.value(QStringLiteral("UrlPath")).toString().toStdString());
    read_album_changes(album, info);
    albums.push_back(std::move(info));
  });
  // The order the album list shows its lines in.
  std::sort(albums.begin(), albums.end(), [](const AlbumInfo& a, const AlbumInfo& b) {
    return QString::fromStdString(album_entry(a)) < QString::fromStdString(album_entry(b));
  });
  return albums;
}

}  // namespace pixhoard::v2
