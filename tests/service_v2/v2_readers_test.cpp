// Reading the service's replies: album folders, image fields, token replies,
// and the names two same-named images get.

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

#include "service/service_refusal.h"
#include "service/v2/v2_albums.h"
#include "service/v2/v2_image_source.h"
#include "service/v2/v2_sign_in.h"

namespace pixhoard::v2 {
namespace {

// Parses the text as a JSON object; text that is not valid JSON, or not an object, gives an empty
// object.
QJsonObject json(const char* text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(V2Readers, FolderOfAnAlbum) {
  const struct {
    const char* url_path;
    const char* folder;
  } cases[] = {{"/Travel/2019/Paris", "Travel/2019"}, {"/Paris", ""}, {"", ""},
               {"/Travel/Paris/", "Travel"},         {"Paris", ""}, {"//Travel//Paris", "Travel/"}};
  // The folder is the path without its leading slash and last part. A trailing slash is dropped
  // first ("/Travel/Paris/" gives "Travel"), a path with one part gives "", and an empty inner
  // part is kept, so "//Travel//Paris" gives "Travel/".
  for (const auto& c : cases) EXPECT_EQ(folder_of(c.url_path), c.folder) << c.url_path;
}

TEST(V2Readers, AnImagesFields) {
  const AlbumImage image = read_album_image(json(R"({
    "ImageKey": "AbC1", "Serial": 3, "FileName": "IMG 1.JPG",
    "ArchivedUri": "https://h.example/a%20b.jpg", "ArchivedSize": 1234,
    "ArchivedMD5": "0123456789ABCDEF0123456789abcdef", "IsVideo": false,
    "DateTimeOriginal": "2019-05-03T14:22:10+02:00", "Date": "2020-01-01T00:00:00+00:00"})"));
  EXPECT_EQ(image.key, "AbC1");
  // Serial comes as a JSON number but is kept as text.
  EXPECT_EQ(image.serial, "3");
  EXPECT_EQ(image.file_name, "IMG 1.JPG");
  EXPECT_EQ(image.archived_uri, "https://h.example/a%20b.jpg");
  EXPECT_EQ(image.archived_size, 1234);
  // The MD5 is lowercased, whatever case the reply used.
  EXPECT_EQ(image.archived_md5, "0123456789abcdef0123456789abcdef");
  EXPECT_FALSE(image.is_video);
  // The timestamp is DateTimeOriginal in UTC: 14:22:10 at +02:00 on 2019-05-03 is 1556886130
  // seconds.
  EXPECT_EQ(image.taken, 1556886130);  // 12:22:10 UTC
}

TEST(V2Readers, MissingAndOddFields) {
  const struct {
    const char* json;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> taken;
  } cases[] = {
      // The upload Date says nothing of when the photo was taken.
      {R"({"ImageKey":"k","Date":"2020-01-01T00:00:00Z"})", std::nullopt, std::nullopt},
      {R"({"ImageKey":"k","ArchivedSize":"77","DateTimeOriginal":"not a date"})", 77, std::nullopt},
      {R"({"ImageKey":"k","ArchivedSize":-1,"DateTimeOriginal":"","Date":"2020-01-01T00:00:00.5Z"})",
       std::nullopt, std::nullopt},
      {R"({"ImageKey":"k","ArchivedSize":"x"})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const AlbumImage image = read_album_image(json(c.json));
    // A size given as a numeric string ("77") is read; -1 or "x" gives no size. An empty or
    // unparsable DateTimeOriginal gives no time, and no archived URI is empty.
    EXPECT_EQ(image.archived_size, c.size) << c.json;
    EXPECT_EQ(image.taken, c.taken) << c.json;
    EXPECT_EQ(image.archived_uri, "") << c.json;
  }
}

// Whatever order the service lists them in, each image keeps its name.
// Names apart as stored: two that become one once made safe for every disk,
// or that differ only in a case beyond ASCII, are the same name.
TEST(V2Readers, NamesThatOneDiskWouldShareKeepApart) {
  const struct {
    std::string key;
    std::string file_name;
    std::string stored_as;
  } cases[] = {
      {"K2", "a:b.jpg", "a:b.jpg"},
      {"K3", "a?b.jpg", "a?b (K3).jpg"},
      {"K4", "\xc3\x89T\xc3\x89.jpg", "\xc3\x89T\xc3\x89.jpg"},
      {"K5", "\xc3\xa9t\xc3\xa9.jpg", "\xc3\xa9t\xc3\xa9 (K5).jpg"},
      {"K6", "CON.jpg", "CON.jpg"},
      {"K7", "_CON.jpg", "_CON (K7).jpg"},
  };
  // Only the key and name are set, since those are all the naming looks at.
  std::vector<AlbumImage> images;
  for (const auto& c : cases) {
    images.emplace_back();
    images.back().key = c.key;
    images.back().file_name = c.file_name;
  }
  // In each clashing pair the smaller key keeps its name and the other gets " (key)" before the
  // extension; "a:b.jpg", the first-case name and "CON.jpg" stay as they are.
  const std::map<std::string, std::string> names = stable_file_names(images);
  for (const auto& c : cases) EXPECT_EQ(names.at(c.key), c.stored_as) << c.file_name;
}

TEST(V2Readers, SameNamedImagesKeepTheirNamesInAnyOrder) {
  std::vector<AlbumImage> images(7);
  images[0].key = "Zk";
  images[0].file_name = "a.jpg";
  images[1].key = "Bk";
  images[1].file_name = "A.JPG";
  images[2].key = "Mk";
  images[2].file_name = "a.jpg";
  images[3].key = "Qk";
  images[3].file_name = "b.jpg";
  images[4].key = "Rk";
  images[4].file_name = "noext";
  // E1 and E2 have no name; empty names stay empty and get no key added.
  images[5].key = "E1";
  images[6].key = "E2";  // two without a name
  // Bk has the smallest key among the three names that are "a.jpg" apart from case, so it keeps
  // "A.JPG". Mk and Zk get their keys, and "noext", having no extension, would take the key at its
  // end.
  const std::map<std::string, std::string> expected = {{"Bk", "A.JPG"},
                                                       {"Mk", "a (Mk).jpg"},
                                                       {"Zk", "a (Zk).jpg"},
                                                       {"Qk", "b.jpg"},
                                                       {"Rk", "noext"},
                                                       {"E1", ""},
                                                       {"E2", ""}};
  // Sorting by key first makes next_permutation start from the smallest order, so the loop visits
  // every order.
  std::sort(images.begin(), images.end(),
            [](const AlbumImage& a, const AlbumImage& b) { return a.key < b.key; });
  int orders = 0;
  do {
    EXPECT_EQ(stable_file_names(images), expected);
    ++orders;
  } while (std::next_permutation(images.begin(), images.end(),
                                 [](const AlbumImage& a, const AlbumImage& b) { return a.key < b.key; }));
  // 7 images give 7! = 5040 orders.
  EXPECT_EQ(orders, 5040);
}

TEST(V2Readers, TokenReplies) {
  // Values are percent-decoded ("ab%2Fc" becomes "ab/c") and unknown fields such as x are ignored.
  const AccessToken token = read_token_reply("oauth_token=ab%2Fc&oauth_token_secret=s3&x=1");
  EXPECT_EQ(token.token, "ab/c");
  EXPECT_EQ(token.secret, "s3");
  // A body missing either field, or one that is HTML or JSON instead of a form-encoded reply, is
  // refused.
  for (const char* body : {"", "oauth_token=a", "oauth_token_secret=b", "<html></html>",
                           R"({"oauth_token":"a","oauth_token_secret":"b"})"}) {
    EXPECT_THROW(read_token_reply(body), ServiceRefusal) << body;
  }
}

}  // namespace
}  // namespace pixhoard::v2

namespace pixhoard::v2 {
namespace {

// The token goes only to the service's own hosts, over HTTPS.
TEST(V2Readers, WhichDownloadsAreSigned) {
  const OAuth1Signer signer({"k", "s", "t", "ts"});
  const struct {
    const char* file;
    const char* api;
    bool is_signed;
  } cases[] = {
      {"https://photos.example.com/a/b.jpg", "https://api.example.com", true},
      {"https://api.example.com/a/b.jpg", "https://api.example.com", true},
      {"https://PHOTOS.Example.com:443/a.jpg", "https://api.example.com", true},
      {"https://example.com.evil.net/a.jpg", "https://api.example.com", false},
      {"https://evilexample.com/a.jpg", "https://api.example.com", false},
      {"https://other.com/a.jpg", "https://api.example.com", false},
      {"http://photos.example.com/a.jpg", "https://api.example.com", false},
      {"https://user@photos.example.com/a.jpg", "https://api.example.com", false},
      {"https://127.0.0.1:8443/files/a.jpg", "https://127.0.0.1:8443", true},
      {"https://127.0.0.2/files/a.jpg", "https://127.0.0.1:8443", false},
      {"https://x.com/a.jpg", "https://api.com", false},
  };
  for (const auto& c : cases) {
    // The cases expect the token to go only over HTTPS, to the API's own host or a subdomain of
    // its domain, with no user part in the URL. Host case and an explicit port 443 do not matter.
    // An address shares nothing but an exact host, and a host that merely contains the domain as
    // text does not match.
    const std::vector<std::string> headers = download_headers(c.file, c.api, signer);
    // Every download says who asks; only the service's own hosts see the token.
    ASSERT_FALSE(headers.empty()) << c.file;
    // PIXHOARD_VERSION is a string literal joined to the prefix at compile time.
    EXPECT_EQ(headers.back(), "User-Agent: Pixhoard/" PIXHOARD_VERSION) << c.file;
    // A signed download has exactly two headers, with the Authorization header before the
    // User-Agent; an unsigned one has only the User-Agent.
    EXPECT_EQ(headers.size() == 2 && headers[0].rfind("Authorization: OAuth ", 0) == 0, c.is_signed)
        << c.file << " from " << c.api;
  }
}

}  // namespace
}  // namespace pixhoard::v2
