// Feeds arbitrary bytes to the reply reader, to the readers of the five
// replies and to the request builder, and checks what must hold for any input.
// A broken check aborts, which libFuzzer records as a crash with its input.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/rest/replies.h"
#include "service/rest/requests.h"
#include "service/rest/xml_reply.h"

namespace pixhoard {
namespace {

#define FUZZ_CHECK(cond)                                                        \
  do {                                                                          \
    if (!(cond)) {                                                              \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

// The names the program looks up, a few it never does, and the empty name.
constexpr std::array<std::string_view, 15> kElementNames{
    "rsp",   "Login",   "SessionID", "Albums", "Album",   "Title", "Category", "Images",
    "Image", "IMAGEurls", "OriginalURL", "err", "method", "a",     ""};
constexpr std::array<std::string_view, 6> kAttributeNames{"stat", "id", "ID", "code", "msg", ""};

constexpr int kMaxDepth = 6;
constexpr int kMaxIndex = 8;     // children visited per name
constexpr int kMaxVisits = 2000;  // nodes walked per input, to keep runs fast

// What a node shows to the readers; two handles on one element show the same.
struct Summary {
  std::optional<std::string> text;
  std::optional<std::string> id;
  int albums = 0;
  bool operator==(const Summary&) const = default;
};

Summary summary_of(const XMLNode& node) {
  return {node_text(node), attribute_value(node, "id"), count_children_named(node, "Album")};
}

std::string upper_case(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

void check_empty_node(const XMLNode& node) {
  FUZZ_CHECK(node.isEmpty());
  FUZZ_CHECK(child_named(node, "rsp").isEmpty());
  FUZZ_CHECK(nth_child_named(node, "rsp", 0).isEmpty());
  FUZZ_CHECK(count_children_named(node, "rsp") == 0);
  FUZZ_CHECK(!attribute_value(node, "stat").has_value());
  FUZZ_CHECK(!node_text(node).has_value());
}

// Walks a node with every operation; returns the deepest node reached, which the
// caller reads again after the other handles are gone.
XMLNode walk(const XMLNode& node, int depth, int& visits) {
  XMLNode deepest = node;
  if (node.isEmpty()) {
    check_empty_node(node);
    return deepest;
  }
  if (++visits > kMaxVisits) return deepest;
  for (const std::string_view attr : kAttributeNames) {
    FUZZ_CHECK(attribute_value(node, attr) == attribute_value(node, upper_case(attr)));
  }
  (void)node_text(node);

  for (const std::string_view name : kElementNames) {
    const int count = count_children_named(node, name);
    FUZZ_CHECK(count >= 0);
    FUZZ_CHECK(count == count_children_named(node, upper_case(name)));
    const XMLNode first = child_named(node, name);
    FUZZ_CHECK(first.isEmpty() == (count == 0));
    FUZZ_CHECK(nth_child_named(node, name, count).isEmpty());
    FUZZ_CHECK(nth_child_named(node, name, count + 1).isEmpty());
    FUZZ_CHECK(nth_child_named(node, name, -1).isEmpty());
    if (count == 0) continue;
    FUZZ_CHECK(summary_of(first) == summary_of(nth_child_named(node, name, 0)));

    // Forward, then backward: the answers must not depend on the order of the
    // lookups.
    const int n = std::min(count, kMaxIndex);
    std::vector<Summary> forward;
    for (int i = 0; i < n; ++i) {
      const XMLNode child = nth_child_named(node, name, i);
      FUZZ_CHECK(!child.isEmpty());
      forward.push_back(summary_of(child));
    }
    for (int i = n - 1; i >= 0; --i) {
      FUZZ_CHECK(summary_of(nth_child_named(node, name, i)) == forward[static_cast<std::size_t>(i)]);
    }
    // The last one, reached by a jump rather than a walk from the front.
    FUZZ_CHECK(!nth_child_named(node, name, count - 1).isEmpty());

    if (depth < kMaxDepth) {
      for (int i = 0; i < std::min(n, 2); ++i) {
        const XMLNode reached = walk(nth_child_named(node, name, i), depth + 1, visits);
        if (!reached.isEmpty()) deepest = reached;
      }
    }
  }
  return deepest;
}

void check_reader(std::string_view reply) {
  std::optional<std::string> kept_text;
  XMLNode kept;
  {
    const XMLNode root = parse_reply(reply, "rsp");
    // Root names match without regard to case, as every other name.
    FUZZ_CHECK(root.isEmpty() == parse_reply(reply, "RSP").isEmpty());
    FUZZ_CHECK(parse_reply(reply, "").isEmpty());
    if (reply.empty()) FUZZ_CHECK(root.isEmpty());
    int visits = 0;
    kept = walk(root, 0, visits);
    kept_text = node_text(kept);

    // Lookups by index in two documents at once must not mix them up.
    const XMLNode other = parse_reply(reply, "rsp");
    const XMLNode albums = child_named(root, "Albums");
    const XMLNode other_albums = child_named(other, "Albums");
    const int count = std::min(count_children_named(albums, "Album"), kMaxIndex);
    for (int i = 0; i < count; ++i) {
      const Summary a = summary_of(nth_child_named(albums, "Album", i));
      const Summary b = summary_of(nth_child_named(other_albums, "Album", i));
      FUZZ_CHECK(a == b);
    }
  }
  // The handle keeps its document alive after every other handle is released.
  FUZZ_CHECK(node_text(kept) == kept_text);
}

// A reply cut off anywhere keeps everything complete before the cut: once a
// prefix of a good reply has its root, every longer prefix has it too, and no
// element that a shorter prefix holds is lost from a longer one.
void check_cut_offs(std::string_view reply) {
  const XMLNode whole = parse_reply(reply, "rsp");
  if (whole.isEmpty()) return;
  std::vector<std::size_t> cuts;
  for (std::size_t k = 1; k < 8; ++k) cuts.push_back(reply.size() * k / 8);
  for (std::size_t at = reply.find_first_of("<&>"); at != std::string_view::npos && cuts.size() < 24;
       at = reply.find_first_of("<&>", at + 1)) {
    cuts.push_back(at);
    cuts.push_back(at + 1);
  }
  cuts.push_back(reply.size());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  bool rooted = false;
  std::array<int, kElementNames.size()> counts{};
  for (const std::size_t cut : cuts) {
    if (cut > reply.size()) continue;
    const XMLNode root = parse_reply(reply.substr(0, cut), "rsp");
    if (rooted) FUZZ_CHECK(!root.isEmpty());
    if (root.isEmpty()) continue;
    rooted = true;
    for (std::size_t i = 0; i < kElementNames.size(); ++i) {
      const int count = count_children_named(root, kElementNames[i]);
      FUZZ_CHECK(count >= counts[i]);
      counts[i] = count;
    }
  }
}

std::string text_or_empty(const XMLNode& node) { return node_text(node).value_or(std::string()); }

void check_replies(std::string_view reply) {
  const XMLNode root = parse_reply(reply, "rsp");
  const bool ok = reply_is_ok(reply);
  FUZZ_CHECK(ok == (attribute_value(root, "stat") == std::optional<std::string>("ok")));
  if (ok) FUZZ_CHECK(!root.isEmpty());

  FUZZ_CHECK(read_session_id(reply) ==
             text_or_empty(child_named(child_named(root, "Login"), "SessionID")));
  FUZZ_CHECK(read_original_url(reply) ==
             text_or_empty(child_named(child_named(child_named(root, "ImageURLs"), "Image"),
                                       "OriginalURL")));

  const std::vector<std::string> image_ids = read_image_ids(reply);
  FUZZ_CHECK(image_ids.size() ==
             static_cast<std::size_t>(count_children_named(child_named(root, "Images"), "Image")));

  const std::vector<AlbumInfo> albums = read_albums(reply);
  FUZZ_CHECK(albums.size() ==
             static_cast<std::size_t>(count_children_named(child_named(root, "Albums"), "Album")));
  for (const AlbumInfo& album : albums) {
    const std::string entry = album_entry(album);
    FUZZ_CHECK(entry.rfind("(" + album.category + ") " + album.title + " -", 0) == 0);
    const std::string id = album_id_from_entry(entry);
    if (album.id.find('-') == std::string::npos) FUZZ_CHECK(id == album.id);
    // With a "-" in the ID, only its tail comes back.
    FUZZ_CHECK(album.id.size() >= id.size() &&
               album.id.compare(album.id.size() - id.size(), id.size(), id) == 0);
  }
}

bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case hex is not what the encoder writes
}

// The value of one encoded entry "name=value": only unreserved characters and
// %XX, and decoding it gives back the value that went in.
void check_entry(const std::string& entry, std::string_view name, const std::string& value) {
  const std::string prefix = std::string(name) + "=";
  FUZZ_CHECK(entry.compare(0, prefix.size(), prefix) == 0);
  std::string decoded;
  for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
    const char c = entry[i];
    if (c != '%') {
      FUZZ_CHECK(is_unreserved(c));
      decoded += c;
      continue;
    }
    FUZZ_CHECK(i + 2 < entry.size());  // a whole %XX
    const int hi = hex_value(entry[i + 1]);
    const int lo = hex_value(entry[i + 2]);
    FUZZ_CHECK(hi >= 0 && lo >= 0);
    const char byte = static_cast<char>(hi * 16 + lo);
    FUZZ_CHECK(!is_unreserved(byte));  // unreserved characters go as they are
    decoded += byte;
    i += 2;
  }
  FUZZ_CHECK(decoded == value);
}

struct Expected {
  std::string_view name;
  const std::string* value;  // null for the method entry
};

void check_list(const ParamList& list, std::string_view method,
                const std::vector<Expected>& expected) {
  FUZZ_CHECK(list.size() == expected.size() + 1);
  FUZZ_CHECK(list[0] == "method=" + std::string(method));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    check_entry(list[i + 1], expected[i].name, *expected[i].value);
  }
  for (const std::string_view base :
       {"https://api.example.invalid/hack/rest/1.1.1/?", "http://127.0.0.1:8080/hack/rest/1.1.1/?"}) {
    const std::string url = compose_request_url(std::string(base), list);
    std::string joined(base);
    for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? "&" : "") + list[i];
    FUZZ_CHECK(url == joined);
    FUZZ_CHECK(url.find("&&") == std::string::npos);
    FUZZ_CHECK(std::count(url.begin(), url.end(), '&') ==
               static_cast<std::ptrdiff_t>(list.size() - 1));
    FUZZ_CHECK(url.find_first_of("#\\ +") == std::string::npos);
    FUZZ_CHECK(compose_request_url(std::string(base), ParamList{list[0]}) == std::string(base) + list[0]);
  }
}

void check_requests(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string email = in.ConsumeRandomLengthString(64);
  const std::string password = in.ConsumeRandomLengthString(64);
  const std::string api_key = in.ConsumeRandomLengthString(40);
  const std::string session_id = in.ConsumeRandomLengthString(40);
  const std::string album_id = in.ConsumeRandomLengthString(20);
  const std::string image_id = in.ConsumeRandomLengthString(20);

  check_list(login_params(email, password, api_key), "smugmug.login.withPassword",
             {{"EmailAddress", &email}, {"Password", &password}, {"APIKey", &api_key}});
  check_list(albums_params(api_key, session_id), "smugmug.albums.get",
             {{"APIKey", &api_key}, {"SessionID", &session_id}});
  check_list(images_params(album_id, api_key, session_id), "smugmug.images.get",
             {{"AlbumID", &album_id}, {"APIKey", &api_key}, {"SessionID", &session_id}});
  check_list(image_urls_params(image_id, api_key, session_id), "smugmug.images.getURLs",
             {{"ImageID", &image_id}, {"APIKey", &api_key}, {"SessionID", &session_id}});
  check_list(logout_params(session_id, api_key), "smugmug.logout",
             {{"SessionID", &session_id}, {"APIKey", &api_key}});
  FUZZ_CHECK(compose_request_url("p?", {}) == "p?");

  const AlbumInfo album{album_id, password, email};
  const std::string entry = album_entry(album);
  if (album_id.find('-') == std::string::npos) FUZZ_CHECK(album_id_from_entry(entry) == album_id);
}

}  // namespace
}  // namespace pixhoard

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  pixhoard::check_reader(reply);
  pixhoard::check_replies(reply);
  pixhoard::check_cut_offs(reply);
  pixhoard::check_requests(data, size);
  return 0;
}
