#pragma once
// A local fake of the service's current API over HTTPS on 127.0.0.1: OAuth
// 1.0a sign-in out of band, the signed-in user, albums and images in pages
// smaller than asked for, the files themselves, and faults on demand. Every
// signature is checked with the fake's own code (oauth_check.h).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pixhoard::fake_v2 {

struct Image {
  std::string key;
  int serial = 0;
  std::string file_name;
  std::string data;                // the original's bytes
  bool is_video = false;
  bool archived = true;            // false: no ArchivedUri, ArchivedSize, ArchivedMD5
  std::string largest_video;       // a video's !largestvideo file; empty: none offered
  bool signed_only = false;        // the file is served only to a signed request
  bool wrong_md5 = false;          // ArchivedMD5 names other bytes
  std::string date_time_original;  // "" leaves the field out
  std::string date;
  // The last part of ArchivedUri's path when it is not the file name: a
  // video's still ("MVI_0002-D.jpg"); `data` then holds the still.
  std::string archived_name;
  bool refuses_signed = false;     // a signed request for the file gets 403
  // ArchivedSize when it is not data's: a file too big to hold, told only.
  std::int64_t declared_size = -1;
  // What the owner wrote: "" and 0 are sent as the service sends them unset.
  std::string title;
  std::string caption;
  std::vector<std::string> keywords;  // as Keywords ("; "-joined) and KeywordArray
  double latitude = 0, longitude = 0, altitude = 0;
};

struct Album {
  std::string key;
  std::string name;
  std::string url_path;  // "/Travel/Paris-2019": its folders' slugs, then its own
  std::vector<Image> images{};
  // This many more photos after `images`, made when asked for rather than
  // held, so that an account of a million fits in little memory: see
  // generated_image().
  int generated_images = 0;
  // The album list's LastUpdated and ImagesLastUpdated; "" leaves the field out.
  std::string last_updated = "2024-01-01T00:00:00+00:00";
  std::string images_last_updated = "2024-01-01T00:00:00+00:00";
};

// The album's generated photo `n` (from 0): key "<album key>g<n>", file
// "IMG_<n>.jpg", a small JPEG of its own.
Image generated_image(const Album& album, int n);

// A folder of the node tree, named otherwise than its slug or holding no album.
// Every other folder an album's url_path passes through is in the tree too,
// named as its slug.
struct Folder {
  std::string url_path;  // "/Travel/France"
  std::string name;      // as the owner sees it
};

struct Account {
  std::string nick;
  std::vector<Album> albums{};
  std::vector<Folder> folders{};
};

// One request as it arrived.
struct Request {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // percent-decoded
  std::multimap<std::string, std::string> params;  // query, decoded
  std::string authorization;
  std::string accept;
  std::string user_agent;
  std::chrono::steady_clock::time_point at{};  // when it arrived
  std::string param(const std::string& name) const;
};

// How a paged list goes wrong, as a service's listing can.
enum class ListShape {
  Whole,         // as it should
  LoopsBack,     // the last page's NextPage leads back to the first page
  ShortOfTotal,  // Pages.Total counts one item more than the list holds
  CutShort,      // the page before the last names no NextPage: the last is never offered
};

// A reply in place of the normal one, for the next request whose path starts
// with the given prefix.
struct Fault {
  int status = 500;
  std::string content_type = "application/json";
  std::string body;
  std::multimap<std::string, std::string> headers{};
  std::string start{};  // only for a request asking for this `start`; "" for any
};

class FakeServiceV2 {
 public:
  // The application the fake knows: its key and secret. HTTPS on 127.0.0.1 at
  // `https_port` (0: any free port); throws std::runtime_error when it is taken.
  FakeServiceV2(std::string consumer_key, std::string consumer_secret, int https_port = 0);
  ~FakeServiceV2();
  FakeServiceV2(const FakeServiceV2&) = delete;
  FakeServiceV2& operator=(const FakeServiceV2&) = delete;

  std::string base() const;  // "https://127.0.0.1:<port>"
  int port() const;
  std::string ca_file() const;

  void set_account(const Account& account);
  // The most items one page holds, whatever `count` asks (default 2).
  void set_page_size(int items);
  // Each page after the first repeats the last item of the page before, as a
  // listing does when the account changes while it is read.
  void set_page_overlap(bool overlap);
  // Every reply waits this long before it starts, like a distant server's
  // round trip; replies to requests at once wait side by side. 0 (the
  // default) answers at once.
  void set_reply_delay(std::chrono::milliseconds delay);

  // An access token the fake accepts, as if the user had signed in.
  struct Token {
    std::string token;
    std::string secret;
  };
  Token grant_access();

  void fail_next(const std::string& path_prefix, const Fault& fault);
  // Holds every request under `path_prefix` that asks for a page by `start`,
  // before it is answered, until release() or `max_wait` has passed.
  void hold_later_pages(const std::string& path_prefix, std::chrono::milliseconds max_wait);
  // The same for every request under `path_prefix`, first pages too.
  void hold_lists(const std::string& path_prefix, std::chrono::milliseconds max_wait);
  // Lists under `path_prefix` go wrong as `shape` says, until set back to Whole.
  void set_list_shape(const std::string& path_prefix, ListShape shape);
  // Lets held requests go and ends the hold.
  void release();
  // Blocks until `requests` are held at once, or `timeout` passes; false on time-out.
  bool wait_until_held(int requests, std::chrono::milliseconds timeout);
  // Requests held now.
  int held() const;
  // Every reply carries X-RateLimit-Remaining and X-RateLimit-Reset: plenty
  // left by default; the next reply (of any kind) says these instead.
  void limit_next_reply(int remaining, std::int64_t reset_epoch);

  // Where an original is served: base + "/files/<album>/<image key>/<name>", the
  // name's spaces as %20, parentheses as they are.
  std::string file_url(const std::string& album_key, const Image& image) const;

  std::vector<Request> requests() const;
  // How many of them asked for a path under `path_prefix` ("/files/").
  std::size_t requests_to(const std::string& path_prefix) const;
  void clear_requests();
  // Requests refused for their signature (or a missing, unknown or used token).
  int refused_signatures() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pixhoard::fake_v2
