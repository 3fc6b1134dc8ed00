#include "fake_service_v2/fake_service_v2.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>

#include "fake_service/fake_service.h"
#include "fake_service/server_side.h"
#include "fake_service/url_coding.h"
#include "fake_service_v2/json_text.h"
#include "fake_service_v2/oauth_check.h"

namespace pixhoard::fake_v2 {
namespace {

constexpr const char* kOAuthPath = "/services/oauth/1.0a/";
constexpr std::int64_t kRequestTokenLife = 5 * 60;
constexpr std::int64_t kClockSkew = 10 * 60;

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string random_text(std::size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text;
  for (const char c : raw) text += kDigits[static_cast<unsigned char>(c) % 62];
  return text;
}

std::string six_digits() {
  unsigned char raw[4];
  RAND_bytes(raw, sizeof raw);
  const unsigned value = (raw[0] << 16 | raw[1] << 8 | raw[2]) % 1000000;
  char text[8];
  std::snprintf(text, sizeof text, "%06u", value);
  return text;
}

std::string md5_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

// A file name in a URL path: spaces and the like escaped, parentheses left as
// they are so that both forms reach the signature.
std::string path_segment(const std::string& name) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '(' || name[i] == ')') {
      out += fake::percent_encode(name.substr(start, i - start));
      if (i < name.size()) out += name[i];
      start = i + 1;
    }
  }
  return out;
}

void json_reply(httplib::Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& message) {
  json_reply(response, status,
             "{\"Code\":" + std::to_string(status) + ",\"Message\":" + json_string(message) + "}");
}

}  // namespace

std::string Request::param(const std::string& name) const {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

struct FakeServiceV2::Impl {
  struct IssuedToken {
    std::string secret;
    bool access = false;
    std::int64_t issued = 0;
    std::string verifier;  // request tokens: the code the authorize page showed
  };

  std::string consumer_key;
  std::string consumer_secret;
  std::string ca_file;
  std::unique_ptr<fake::ServerSide> side;

  mutable std::mutex mutex;
  Account account;
  int page_size = 2;
  bool page_overlap = false;
  std::map<std::string, IssuedToken> tokens;
  std::set<std::string> used_nonces;
  std::vector<std::pair<std::string, Fault>> faults;
  std::vector<Request> log;
  int refused = 0;

  std::string base() const { return "https://127.0.0.1:" + std::to_string(side->port()); }
  void serve(const httplib::Request& request, httplib::Response& response);
  // The token the request was signed with ("" for none), or nullopt after
  // answering 401. Needs the lock.
  std::optional<std::string> check_signature(const httplib::Request& request,
                                             const std::string& target,
                                             httplib::Response& response, bool token_required);
  void sign_in_step(const std::string& step, const httplib::Request& request,
                    const std::string& target, const Request& record,
                    httplib::Response& response);
  void api(const Request& record, httplib::Response& response);
  void serve_file(const httplib::Request& request, const std::string& target,
                  const Request& record, httplib::Response& response);
  std::string image_json(const Album& album, const Image& image) const;
  std::string file_url(const std::string& album_key, const Image& image) const {
    return base() + "/files/" + fake::percent_encode(album_key) + "/" +
           fake::percent_encode(image.key) + "/" + path_segment(image.file_name);
  }
  std::string page(const std::vector<std::string>& items, const Request& record,
                   const std::string& locator) const;
};

std::optional<std::string> FakeServiceV2::Impl::check_signature(const httplib::Request& request,
                                                                const std::string& target,
                                                                httplib::Response& response,
                                                                bool token_required) {
  const auto oauth = oauth_header_params(request.get_header_value("Authorization"));
  const auto field = [&](const char* name) {
    const auto it = oauth.find(name);
    return it == oauth.end() ? std::string() : it->second;
  };
  const auto fail = [&](const std::string& problem) -> std::optional<std::string> {
    ++refused;
    refuse(response, 401, "oauth_problem=" + problem);
    return std::nullopt;
  };
  if (oauth.empty()) return fail("parameter_absent");
  for (const char* required : {"oauth_consumer_key", "oauth_nonce", "oauth_timestamp",
                               "oauth_signature_method", "oauth_signature", "oauth_version"}) {
    if (field(required).empty()) return fail("parameter_absent");
  }
  if (field("oauth_version") != "1.0") return fail("version_rejected");
  if (field("oauth_signature_method") != "HMAC-SHA1") return fail("signature_method_rejected");
  if (field("oauth_consumer_key") != consumer_key) return fail("consumer_key_unknown");
  const std::string token = field("oauth_token");
  std::string token_secret;
  if (!token.empty() || token_required) {
    const auto it = tokens.find(token);
    if (it == tokens.end()) return fail("token_rejected");
    token_secret = it->second.secret;
  }
  std::int64_t timestamp = 0;
  try {
    timestamp = std::stoll(field("oauth_timestamp"));
  } catch (const std::exception&) {
    return fail("timestamp_refused");
  }
  if (timestamp < now_seconds() - kClockSkew || timestamp > now_seconds() + kClockSkew) {
    return fail("timestamp_refused");
  }
  const std::string expected =
      expected_signature(request.method, request.get_header_value("Host"), target, oauth,
                         consumer_secret, token_secret);
  if (field("oauth_signature") != expected) return fail("signature_invalid");
  if (!used_nonces.insert(field("oauth_timestamp") + "/" + field("oauth_nonce")).second) {
    return fail("nonce_used");
  }
  return token;
}

void FakeServiceV2::Impl::sign_in_step(const std::string& step, const httplib::Request& request,
                                       const std::string& target, const Request& record,
                                       httplib::Response& response) {
  if (step == "authorize") {
    const auto it = tokens.find(record.param("oauth_token"));
    if (it == tokens.end() || it->second.access) {
      response.status = 400;
      response.set_content("<html><body>Unknown request token</body></html>", "text/html");
      return;
    }
    it->second.verifier = six_digits();
    response.set_content("<html><body><p>Access " + record.param("Access") + ", permissions " +
                             record.param("Permissions") +
                             ".</p><p>Your code: <span id=\"code\">" + it->second.verifier +
                             "</span></p></body></html>",
                         "text/html");
    return;
  }
  const bool access_step = step == "getAccessToken";
  if (!access_step && step != "getRequestToken") {
    refuse(response, 404, "Not found");
    return;
  }
  const auto token = check_signature(request, target, response, access_step);
  if (!token) return;
  const auto oauth = oauth_header_params(request.get_header_value("Authorization"));
  const auto field = [&](const char* name) {
    const auto it = oauth.find(name);
    return it == oauth.end() ? std::string() : it->second;
  };
  if (!access_step) {
    if (field("oauth_callback") != "oob") {
      refuse(response, 401, "oauth_problem=parameter_absent&oauth_parameters_absent=oauth_callback");
      return;
    }
  } else {
    IssuedToken& request_token = tokens.at(*token);
    if (request_token.access || request_token.verifier.empty() ||
        field("oauth_verifier") != request_token.verifier ||
        request_token.issued + kRequestTokenLife < now_seconds()) {
      ++refused;
      refuse(response, 401, "oauth_problem=verifier_invalid");
      return;
    }
    tokens.erase(*token);  // a request token works once
  }
  const std::string issued = random_text(24);
  const std::string secret = random_text(40);
  tokens[issued] = IssuedToken{secret, access_step, now_seconds(), {}};
  response.set_content("oauth_token=" + issued + "&oauth_token_secret=" + secret +
                           (access_step ? "" : "&oauth_callback_confirmed=true"),
                       "application/x-www-form-urlencoded");
}

std::string FakeServiceV2::Impl::image_json(const Album& album, const Image& image) const {
  JsonObject json;
  json.add("ImageKey", json_string(image.key));
  json.add("Serial", std::to_string(image.serial));
  json.add("FileName", json_string(image.file_name));
  json.add("IsVideo", image.is_video ? "true" : "false");
  json.add("Format", json_string(image.is_video ? "MP4" : "JPG"));
  if (!image.date_time_original.empty()) {
    json.add("DateTimeOriginal", json_string(image.date_time_original));
  }
  if (!image.date.empty()) json.add("Date", json_string(image.date));
  if (image.archived) {
    json.add("ArchivedUri", json_string(file_url(album.key, image)));
    json.add("ArchivedSize", std::to_string(image.data.size()));
    json.add("ArchivedMD5", json_string(md5_hex(image.wrong_md5 ? image.data + "x" : image.data)));
  }
  json.add("Uri", json_string("/api/v2/album/" + album.key + "/image/" + image.key + "-" +
                              std::to_string(image.serial)));
  return json.text();
}

std::string FakeServiceV2::Impl::page(const std::vector<std::string>& items, const Request& record,
                                      const std::string& locator) const {
  int start = 1;
  int asked = 10;
  try {
    if (!record.param("start").empty()) start = std::max(1, std::stoi(record.param("start")));
    if (!record.param("count").empty()) asked = std::max(1, std::stoi(record.param("count")));
  } catch (const std::exception&) {
  }
  const int total = static_cast<int>(items.size());
  const int count = std::min(asked, page_size);
  // With overlap, a later page starts one item early.
  const int first = (page_overlap && start > 1) ? start - 1 : start;
  std::string list;
  int shown = 0;
  for (int i = first; i < first + count && i <= total; ++i, ++shown) {
    list += (list.empty() ? "" : ",") + items[static_cast<std::size_t>(i - 1)];
  }
  JsonObject pages;
  pages.add("Total", std::to_string(total));
  pages.add("Start", std::to_string(start));
  pages.add("Count", std::to_string(shown));
  pages.add("RequestedCount", std::to_string(asked));
  const int next = start + std::max(shown - (first < start ? 1 : 0), 1);
  if (next <= total) {
    pages.add("NextPage", json_string(record.path + "?start=" + std::to_string(next) +
                                      "&count=" + std::to_string(asked)));
  }
  JsonObject inner;
  if (shown > 0) inner.add(locator, "[" + list + "]");
  inner.add("Pages", pages.text());
  return "{\"Response\":" + inner.text() + ",\"Code\":200,\"Message\":\"Ok\"}";
}

void FakeServiceV2::Impl::api(const Request& record, httplib::Response& response) {
  const std::string& path = record.path;
  const bool short_uris = record.params.count("_shorturis") > 0;
  const auto link = [&](const std::string& uri) {
    return short_uris ? json_string(uri) : "{\"Uri\":" + json_string(uri) + "}";
  };
  if (path == "/api/v2!authuser") {
    JsonObject uris;
    uris.add("UserAlbums", link("/api/v2/user/" + account.nick + "!albums"));
    uris.add("Node", link("/api/v2/node/root" + account.nick));
    JsonObject user;
    user.add("NickName", json_string(account.nick));
    user.add("Uri", json_string("/api/v2/user/" + account.nick));
    user.add("Uris", uris.text());
    json_reply(response, 200, "{\"Response\":{\"User\":" + user.text() + "}}");
    return;
  }
  if (path == "/api/v2/user/" + account.nick + "!albums") {
    std::vector<std::string> items;
    for (const Album& album : account.albums) {
      JsonObject json;
      json.add("AlbumKey", json_string(album.key));
      json.add("Name", json_string(album.name));
      json.add("UrlPath", json_string(album.url_path));
      json.add("Uri", json_string("/api/v2/album/" + album.key));
      json.add("ImageCount", std::to_string(album.images.size()));
      JsonObject uris;
      uris.add("AlbumImages", link("/api/v2/album/" + album.key + "!images"));
      json.add("Uris", uris.text());
      items.push_back(json.text());
    }
    json_reply(response, 200, page(items, record, "Album"));
    return;
  }
  for (const Album& album : account.albums) {
    if (path == "/api/v2/album/" + album.key + "!images") {
      std::vector<std::string> items;
      for (const Image& image : album.images) items.push_back(image_json(album, image));
      json_reply(response, 200, page(items, record, "AlbumImage"));
      return;
    }
    for (const Image& image : album.images) {
      if (path != "/api/v2/image/" + image.key + "-" + std::to_string(image.serial) +
                      "!largestvideo") {
        continue;
      }
      if (image.largest_video.empty()) {
        refuse(response, 404, "Not Found");
        return;
      }
      JsonObject video;
      video.add("Url", json_string(base() + "/files/" + album.key + "/video-" + image.key + ".mp4"));
      video.add("Size", std::to_string(image.largest_video.size()));
      video.add("MD5", json_string(md5_hex(image.largest_video)));
      video.add("Ext", json_string("mp4"));
      json_reply(response, 200, "{\"Response\":{\"LargestVideo\":" + video.text() + "}}");
      return;
    }
  }
  refuse(response, 404, "Not Found");
}

void FakeServiceV2::Impl::serve_file(const httplib::Request& request, const std::string& target,
                                     const Request& record, httplib::Response& response) {
  for (const Album& album : account.albums) {
    for (const Image& image : album.images) {
      const std::string prefix = "/files/" + album.key + "/";
      const bool original =
          image.archived && record.path == prefix + image.key + "/" + image.file_name;
      const bool video = !image.largest_video.empty() &&
                         record.path == prefix + "video-" + image.key + ".mp4";
      if (!original && !video) continue;
      if (image.signed_only || !record.authorization.empty()) {
        if (!check_signature(request, target, response, image.signed_only)) return;
      }
      response.set_content(original ? image.data : image.largest_video,
                           "application/octet-stream");
      return;
    }
  }
  response.status = 404;
  response.set_content("Not Found", "text/plain");
}

void FakeServiceV2::Impl::serve(const httplib::Request& request, httplib::Response& response) {
  Request record;
  record.method = request.method;
  record.target = request.target.empty() ? request.path : request.target;
  const std::size_t question = record.target.find('?');
  record.path = fake::percent_decode(record.target.substr(0, question));
  if (question != std::string::npos) {
    record.params = fake::parse_query(record.target.substr(question + 1));
  }
  record.authorization = request.get_header_value("Authorization");
  record.accept = request.get_header_value("Accept");

  std::lock_guard lock(mutex);
  log.push_back(record);
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (record.path.rfind(it->first, 0) != 0) continue;
    const Fault fault = it->second;
    faults.erase(it);
    response.status = fault.status;
    for (const auto& [name, value] : fault.headers) response.set_header(name, value);
    response.set_content(fault.body, fault.content_type);
    return;
  }
  if (record.path.rfind(kOAuthPath, 0) == 0) {
    sign_in_step(record.path.substr(std::string(kOAuthPath).size()), request, record.target,
                 record, response);
    return;
  }
  if (record.path.rfind("/files/", 0) == 0) {
    serve_file(request, record.target, record, response);
    return;
  }
  if (record.path.rfind("/api/v2", 0) == 0 && request.method == "GET") {
    // Without asking for JSON, the service answers with its HTML browser.
    if (record.accept.find("application/json") == std::string::npos) {
      response.set_content("<html><body>API browser</body></html>", "text/html");
      return;
    }
    const auto token = check_signature(request, record.target, response, true);
    if (!token) return;
    if (!tokens.at(*token).access) {
      ++refused;
      refuse(response, 401, "oauth_problem=token_rejected");
      return;
    }
    api(record, response);
    return;
  }
  response.status = 404;
  response.set_content("Not Found", "text/plain");
}

FakeServiceV2::FakeServiceV2(std::string consumer_key, std::string consumer_secret)
    : impl_(std::make_unique<Impl>()) {
  const fake::TestCertificates& certificates = fake::TestCertificates::get();
  impl_->consumer_key = std::move(consumer_key);
  impl_->consumer_secret = std::move(consumer_secret);
  impl_->ca_file = certificates.ca_file;
  impl_->side = std::make_unique<fake::ServerSide>(
      std::make_unique<httplib::SSLServer>(certificates.cert_file.c_str(),
                                           certificates.key_file.c_str()),
      "https", 0);
  impl_->side->start([this](const httplib::Request& request, httplib::Response& response) {
    impl_->serve(request, response);
  });
}

FakeServiceV2::~FakeServiceV2() { impl_->side->stop(); }

std::string FakeServiceV2::base() const { return impl_->base(); }
std::string FakeServiceV2::ca_file() const { return impl_->ca_file; }

void FakeServiceV2::set_account(const Account& account) {
  std::lock_guard lock(impl_->mutex);
  impl_->account = account;
}

void FakeServiceV2::set_page_size(int items) {
  std::lock_guard lock(impl_->mutex);
  impl_->page_size = std::max(1, items);
}

void FakeServiceV2::set_page_overlap(bool overlap) {
  std::lock_guard lock(impl_->mutex);
  impl_->page_overlap = overlap;
}

FakeServiceV2::Token FakeServiceV2::grant_access() {
  std::lock_guard lock(impl_->mutex);
  Token token{random_text(24), random_text(40)};
  impl_->tokens[token.token] = Impl::IssuedToken{token.secret, true, now_seconds(), {}};
  return token;
}

void FakeServiceV2::fail_next(const std::string& path_prefix, const Fault& fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.emplace_back(path_prefix, fault);
}

std::string FakeServiceV2::file_url(const std::string& album_key, const Image& image) const {
  return impl_->file_url(album_key, image);
}

std::vector<Request> FakeServiceV2::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

void FakeServiceV2::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

int FakeServiceV2::refused_signatures() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->refused;
}

}  // namespace pixhoard::fake_v2
