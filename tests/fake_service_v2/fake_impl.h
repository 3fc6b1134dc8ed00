#pragma once
// The fake's inside, shared by its files: the state under one lock, the
// sign-in endpoints (fake_sign_in.cpp), the API and files (fake_api.cpp).

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_service/server_side.h"
#include "fake_service/url_coding.h"
#include "fake_service_v2/fake_service_v2.h"

namespace pixhoard::fake_v2 {

std::int64_t now_seconds();
// `bytes` random letters and digits.
std::string random_text(std::size_t bytes);
std::string md5_hex(const std::string& data);
// A file name in a URL path: spaces and the like escaped, parentheses left as
// they are so that both forms reach the signature.
std::string path_segment(const std::string& name);
void json_reply(httplib::Response& response, int status, const std::string& body);
// The album's NodeID in the node tree.
std::string album_node_id(const Album& album);
// The service's error form: {"Code": status, "Message": message}.
void refuse(httplib::Response& response, int status, const std::string& message);

// What a request's _filter (fields) and _filteruri (links) keep of each
// object in the reply: everything, without them.
struct ReplyFilter {
  explicit ReplyFilter(const Request& record);
  // "Uris" stays for _filteruri to cut.
  bool keeps_field(const std::string& name) const;
  bool keeps_link(const std::string& name) const;

  std::optional<std::set<std::string>> fields;
  std::optional<std::set<std::string>> links;
};

struct FakeServiceV2::Impl {
  static constexpr const char* kOAuthPath = "/services/oauth/1.0a/";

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
  // Outside the lock: delayed replies overlap as they would over a network.
  std::atomic<std::int64_t> reply_delay_ms{0};

  // Held requests wait outside the main lock, so that others are answered.
  mutable std::mutex hold_mutex;
  std::condition_variable hold_changed;
  std::optional<std::string> hold_prefix;
  std::chrono::milliseconds hold_max_wait{0};
  bool hold_first_pages = false;
  std::uint64_t release_generation = 0;
  int held_now = 0;
  void hold_if_asked(const Request& record);

  mutable std::mutex mutex;
  Account account;
  // The folders the account's albums make, worked out once per account: an
  // account of thousands of folders is listed folder by folder.
  struct NodeTree {
    std::vector<std::string> folders;             // sorted: a folder's NodeID is "f<place>"
    std::map<std::string, std::size_t> place;     // by url path
    std::map<std::string, std::vector<std::size_t>> folders_in;  // by parent: folders' places
    std::map<std::string, std::vector<std::size_t>> albums_in;   // by parent: albums' places
  };
  std::optional<NodeTree> node_tree;  // cleared whenever the account is set
  const NodeTree& nodes();
  int page_size = 2;
  bool page_overlap = false;
  std::map<std::string, ListShape> list_shapes;  // by path prefix
  std::map<std::string, IssuedToken> tokens;
  std::set<std::string> used_nonces;
  std::vector<std::pair<std::string, Fault>> faults;
  std::vector<Request> log;
  int refused = 0;
  std::optional<std::pair<int, std::int64_t>> next_limit;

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
  // The node tree: true when `record` asked for a node's children.
  bool node_api(const Request& record, httplib::Response& response,
                const std::function<std::string(const std::string&)>& link);
  void serve_file(const httplib::Request& request, const std::string& target,
                  const Request& record, httplib::Response& response);
  std::string image_json(const Album& album, const Image& image, const ReplyFilter& filter) const;
  static const std::string& archived_name(const Image& image) {
    return image.archived_name.empty() ? image.file_name : image.archived_name;
  }
  std::string file_url(const std::string& album_key, const Image& image) const {
    return base() + "/files/" + fake::percent_encode(album_key) + "/" +
           fake::percent_encode(image.key) + "/" + path_segment(archived_name(image));
  }
  // One page of `total` items; `item(i)` gives the i-th (from 0) as JSON.
  std::string page(int total, const std::function<std::string(int)>& item, const Request& record,
                   const std::string& locator) const;
};

}  // namespace pixhoard::fake_v2
