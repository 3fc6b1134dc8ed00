/*
 * Answers the fake's REST calls from in-memory accounts, under one mutex that each public entry
 * point takes except original_url, which reads only the fixed base. answer checks the API key,
 * dispatches login separately, then needs a live session and routes to the album, image, URL or
 * logout reply for that session's account. Sessions map an ID to an index into accounts_, which
 * stays valid because accounts are only appended or overwritten in place. Image bytes are served
 * separately by image_file, looking across every account.
 */
#include "service_state.h"

#include "url_coding.h"
#include "xml_text.h"

namespace pixhoard::fake {
namespace {

// The service's error codes for the faults the fake knows.
constexpr int invalid_login = 1;
constexpr int invalid_session = 3;
constexpr int invalid_item = 4;
constexpr int invalid_method = 17;
constexpr int invalid_api_key = 18;

// The first value under `name`, or an empty string when the parameter is absent, so a missing
// parameter and an empty one look the same to the callers.
std::string value_of(const std::multimap<std::string, std::string>& params,
                     const std::string& name) {
  const auto found = params.find(name);
  return found == params.end() ? std::string() : found->second;
}

// A short, stable stand-in for the service's random object keys.
std::string key_for(const std::string& id) {
  // 62 characters, so `hash % 62` below picks each of them.
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t hash = 14695981039346656037ull;
  // Xor-then-multiply hash over the ID's bytes, so the same ID always yields the same key.
  for (unsigned char c : id) hash = (hash ^ c) * 1099511628211ull;
  std::string key;
  // Five base-62 digits of the hash, least significant first; the rest of the 64-bit hash is
  // dropped.
  for (int i = 0; i < 5; ++i) {
    key.push_back(alphabet[hash % 62]);
    hash /= 62;
  }
  return key;
}

std::string method_element(const std::string& method) {
  return "<method>" + xml_escape(method) + "</method>";
}

}  // namespace

// The generator is seeded once from std::random_device, so session IDs differ between runs.
ServiceState::ServiceState(std::string http_base)
    : http_base_(std::move(http_base)), random_(std::random_device{}()) {}

void ServiceState::add_account(const Account& account) {
  const std::lock_guard lock(mutex_);
  // An account with an existing email replaces that entry in place rather than adding a second,
  // keeping every index stored in sessions_ pointing at the same slot.
  for (Account& existing : accounts_) {
    if (existing.email == account.email) {
      existing = account;
      return;
    }
  }
  accounts_.push_back(account);
}

void ServiceState::set_original_url(const std::string& image_id, const std::string& url) {
  const std::lock_guard lock(mutex_);
  // Keyed by image ID alone, so the override applies whichever account holds the image; image_urls
  // consults it before the built URL.
  url_overrides_[image_id] = url;
}

std::string ServiceState::original_url(const std::string& album_id, const Image& image) const {
  // Both parts are percent-encoded as path segments; e.g. album "7" and file "a b.jpg" give
  // http_base_ + "/photos/7/a%20b.jpg".
  return http_base_ + "/photos/" + percent_encode(album_id) + "/" + percent_encode(image.file_name);
}

bool ServiceState::known_api_key(const std::string& key) const {
  // Called with mutex_ held by answer; any account's key counts, tying the key to an account only
  // at login.
  for (const Account& account : accounts_) {
    if (account.api_key == key) return true;
  }
  return false;
}

std::string ServiceState::new_session_id() {
  static const char digits[] = "0123456789abcdef";
  std::string id;
  // 32 hex digits from the 64-bit generator; callers hold mutex_, which also guards random_.
  for (int i = 0; i < 32; ++i) id.push_back(digits[random_() % 16]);
  return id;
}

std::string ServiceState::answer(const std::multimap<std::string, std::string>& params) {
  const std::lock_guard lock(mutex_);
  const std::string method = value_of(params, "method");
  // The key is checked before the method, so a bad key yields code 18 even for an unknown method.
  if (!known_api_key(value_of(params, "APIKey"))) {
    return fail_reply(invalid_api_key, "invalid API key");
  }
  // Login is handled before the session check since it is the call that creates a session.
  if (method == "smugmug.login.withPassword") return login(params);

  const bool known_method = method == "smugmug.albums.get" || method == "smugmug.images.get" ||
                            method == "smugmug.images.getURLs" || method == "smugmug.logout";
  // Unknown methods are rejected before the session lookup, so they get code 17 rather than code
  // 3.
  if (!known_method) return fail_reply(invalid_method, "invalid method");

  const auto session = sessions_.find(value_of(params, "SessionID"));
  if (session == sessions_.end()) return fail_reply(invalid_session, "invalid session");
  const Account& account = accounts_[session->second];

  if (method == "smugmug.albums.get") return albums(account);
  if (method == "smugmug.images.get") return images(account, value_of(params, "AlbumID"));
  if (method == "smugmug.images.getURLs") {
    return image_urls(account, value_of(params, "ImageID"));
  }
  // Only smugmug.logout reaches here, every other known method having returned above; the session
  // ends and later calls with its ID get code 3.
  sessions_.erase(session);
  return ok_reply(method_element(method) + "<Logout/>");
}

std::string ServiceState::login(const std::multimap<std::string, std::string>& params) {
  const std::string email = value_of(params, "EmailAddress");
  const std::string password = value_of(params, "Password");
  const std::string api_key = value_of(params, "APIKey");
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    const Account& account = accounts_[i];
    // Email and password must both match; a matching pair with a different API key gets code 18,
    // not a login failure.
    if (account.email != email || account.password != password) continue;
    if (account.api_key != api_key) return fail_reply(invalid_api_key, "invalid API key");
    const std::string session_id = new_session_id();
    sessions_[session_id] = i;
    const std::string nick = xml_escape(email.substr(0, email.find('@')));
    return ok_reply(method_element("smugmug.login.withPassword") +
                    "<Login AccountType=\"Standard\"><SessionID>" + session_id +
                    "</SessionID><User id=\"" + std::to_string(1000 + i) + "\" NickName=\"" + nick +
                    "\" DisplayName=\"" + nick + "\"/></Login>");
  }
  return fail_reply(invalid_login, "invalid login");
}

std::string ServiceState::albums(const Account& account) const {
  std::string xml = method_element("smugmug.albums.get") + "<Albums>";
  for (const Album& album : account.albums) {
    xml += "<Album id=\"" + xml_escape(album.id) + "\" Key=\"" + key_for(album.id) + "\"><Title>" +
           xml_escape(album.title) + "</Title>";
    if (album.category) {
      // The category's id is hashed from its title, so albums sharing a category title share its
      // id.
      xml += "<Category id=\"" + key_for(*album.category) + "\"><Title>" +
             xml_escape(*album.category) + "</Title></Category>";
    }
    xml += "</Album>";
  }
  return ok_reply(xml + "</Albums>");
}

std::string ServiceState::images(const Account& account, const std::string& album_id) const {
  for (const Album& album : account.albums) {
    // Only the session's own account is searched; an album of another account answers as invalid.
    if (album.id != album_id) continue;
    std::string xml = method_element("smugmug.images.get") + "<Images>";
    for (const Image& image : album.images) {
      xml += "<Image id=\"" + xml_escape(image.id) + "\" Key=\"" + key_for(image.id) + "\"/>";
    }
    return ok_reply(xml + "</Images>");
  }
  return fail_reply(invalid_item, "invalid album");
}

std::string ServiceState::image_urls(const Account& account, const std::string& image_id) const {
  for (const Album& album : account.albums) {
    for (const Image& image : album.images) {
      if (image.id != image_id) continue;
      const auto override_url = url_overrides_.find(image_id);
      // An override from set_original_url wins for OriginalURL; LargeURL is always built from
      // http_base_ with a "/large/" segment.
      const std::string url = override_url != url_overrides_.end() ? override_url->second
                                                                   : original_url(album.id, image);
      const std::string large = http_base_ + "/photos/" + percent_encode(album.id) + "/large/" +
                                percent_encode(image.file_name);
      return ok_reply(method_element("smugmug.images.getURLs") + "<ImageURLs><Image id=\"" +
                      xml_escape(image.id) + "\"><OriginalURL>" + xml_escape(url) +
                      "</OriginalURL><LargeURL>" + xml_escape(large) +
                      "</LargeURL></Image></ImageURLs>");
    }
  }
  return fail_reply(invalid_item, "invalid image");
}

std::optional<std::string> ServiceState::image_file(const std::string& album_id,
                                                    const std::string& file_name) const {
  const std::lock_guard lock(mutex_);
  // Searches every account, not one session's, and returns the first album ID and file name match;
  // URL overrides play no part here.
  for (const Account& account : accounts_) {
    for (const Album& album : account.albums) {
      if (album.id != album_id) continue;
      for (const Image& image : album.images) {
        if (image.file_name == file_name) return image.data;
      }
    }
  }
  return std::nullopt;
}

}  // namespace pixhoard::fake
