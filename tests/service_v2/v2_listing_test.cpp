// Albums and images read page after page from the fake service, and where each
// image's file is, for every kind of image the service lists.

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "service/rest/replies.h"
#include "service/service_refusal.h"
#include "service/v2/v2_albums.h"
#include "service/v2/v2_image_source.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

using fake_v2::Album;
using fake_v2::Fault;
using fake_v2::Image;

// Hashes the bytes with Qt's MD5 and returns the lowercase hex digest, which is always 32
// characters, so tests can compare it with the md5 a RemoteFile reports.
std::string md5_of(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// Adds nothing to V2Fixture; each test drives its fake_ service and gets an API client already
// signed in from signed_in_api().
class V2ListingTest : public V2Fixture {};

TEST_F(V2ListingTest, EveryAlbumAcrossPagesOnceAndSorted) {
  // The albums are given out of key and path order. The expected entries come sorted by folder
  // first (root, then "Travel", then "Travel/2019") and by name within a folder. The entry shows
  // the album's name, not the last part of its path, so "Paris-2019" lists as "Paris".
  fake_.set_account({"nick",
                     {{"K5", "Zoo", "/Zoo", {}},
                      {"K1", "Paris", "/Travel/2019/Paris-2019", {}},
                      {"K3", "alpine", "/Travel/alpine", {}},
                      {"K2", "Beach", "/Beach", {}},
                      {"K4", "Rome", "/Travel/2019/Rome", {}}}});
  // With five albums at two per page, and pages made to overlap, the fake needs four album-list
  // requests rather than three, and list_albums must still give each album once.
  fake_.set_page_size(2);
  fake_.set_page_overlap(true);
  V2Api api = signed_in_api();
  std::vector<std::string> entries;
  for (const AlbumInfo& album : list_albums(api)) entries.push_back(album_entry(album));
  EXPECT_EQ(entries, (std::vector<std::string>{"() Beach -K2", "() Zoo -K5",
                                               "(Travel) alpine -K3",
                                               "(Travel/2019) Paris -K1",
                                               "(Travel/2019) Rome -K4"}));
  int pages = 0;
  // Only album-list requests are counted, but every request, including the sign-in lookup, must
  // ask for JSON.
  for (const auto& request : fake_.requests()) {
    if (request.path == "/api/v2/user/nick!albums") ++pages;
    EXPECT_EQ(request.accept, "application/json");
  }
  EXPECT_EQ(pages, 4);
  // Zero means the fake accepted the OAuth signature on every request it received.
  EXPECT_EQ(fake_.refused_signatures(), 0);
}

TEST_F(V2ListingTest, AnAccountWithoutAlbums) {
  // An account without albums gives an empty list, not an error.
  fake_.set_account({"nick", {}});
  V2Api api = signed_in_api();
  EXPECT_TRUE(list_albums(api).empty());
}

TEST_F(V2ListingTest, ARateLimitWaitsAndTriesAgain) {
  fake_.set_account({"nick", {{"K1", "One", "/One", {}}}});
  // Queues one 429 reply with Retry-After of 1 for the next request to the album list; the request
  // after that is served normally.
  fake_.fail_next("/api/v2/user/nick!albums",
                  {429, "application/json", R"({"Code":429,"Message":"Too Many Requests"})",
                   {{"Retry-After", "1"}}});
  std::vector<std::string> statuses;
  // Collects every status text, so the test can require that the single wait was reported exactly
  // once.
  request_.on_status = [&](const std::string& text) { statuses.push_back(text); };
  V2Api api = signed_in_api();
  EXPECT_EQ(list_albums(api).size(), 1u);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].find("waiting 1 second "), std::string::npos) << statuses[0];
  EXPECT_EQ(fake_.refused_signatures(), 0);  // the second try is signed afresh
}

TEST_F(V2ListingTest, AnHtmlErrorPageIsReportedByStatus) {
  fake_.set_account({"nick", {{"K1", "One", "/One", {}}}});
  // The failure is put on the current-user lookup, the first request list_albums makes, so it
  // comes before any album page.
  fake_.fail_next("/api/v2!authuser",
                  {503, "text/html", "<html><body>Service Unavailable</body></html>"});
  V2Api api = signed_in_api();
  // The ServiceRefusal handler comes first so that a 503 HTML page read as a refusal fails the
  // test; only a plain HttpError carrying the status passes.
  try {
    list_albums(api);
    FAIL() << "no error";
  } catch (const ServiceRefusal& refusal) {
    FAIL() << "read as a refusal: " << refusal.what();
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status_code(), 503);
  }
}

TEST_F(V2ListingTest, ARevokedTokenInWords) {
  fake_.set_account({"nick", {}});
  // Built by hand instead of with signed_in_api() so that the fake receives a token it refuses;
  // the refusal's text must tell the user to sign in again.
  V2Api api(request_, fake_.base(), OAuth1Signer({kAppKey, kAppSecret, "revoked", "secret"}));
  try {
    list_albums(api);
    FAIL() << "no error";
  } catch (const ServiceRefusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("sign in again"), std::string::npos);
  }
}

// One album of ten images, each standing for one kind of image the source must handle, read three
// per page, so the list takes four pages.
class V2ImageSourceTest : public V2Fixture {
 protected:
  V2ImageSourceTest() {
    // The image has both dates, so the test can check that only DateTimeOriginal becomes the
    // modified time.
    Image taken = image("Kt", "taken.jpg", "taken bytes");
    taken.date_time_original = "2019-05-03T14:22:10+02:00";
    taken.date = "2021-01-01T00:00:00+00:00";
    Image dated = image("Kd", "dated.jpg", "dated bytes");
    dated.date = "2021-01-01T00:00:00+00:00";
    // The twins' names differ only in case, and Kb is listed before Ka, so the naming cannot
    // depend on list order.
    Image twin_b = image("Kb", "Twin.jpg", "second twin");
    Image twin_a = image("Ka", "twin.jpg", "first twin");
    // A file the fake serves only to signed requests; its name holds parentheses and a space, for
    // the URL check at the end of LocatesEachKindOfFile.
    const Image spaced = private_image("Ks", "a(1) b.jpg", "private bytes");
    Image video = image("Kv", "clip.mov", "video original");
    video.is_video = true;
    const Image generated = generated_video("Kg", "movie.mov", "largest video bytes");
    // No original file is archived for this image, so locate must refuse it.
    const Image no_original = unarchived_image("Kn", "hidden.jpg");
    // A generated video whose largest video is empty, which locate must refuse as having no file.
    const Image no_video = generated_video("Kx", "broken.mov", "");
    const Image bad_md5 = wrong_md5_image("Km", "bad.jpg", "bytes the md5 does not match");
    album_ = Album{"Al1", "Album", "/Album",
                   {twin_b, taken, dated, spaced, video, generated, twin_a, no_original, no_video,
                    bad_md5}};
    fake_.set_account({"nick", {album_}});
    fake_.set_page_size(3);
  }

  // Looks up the image as the fake serves it. It throws on an unknown key, so a mistyped key fails
  // the test instead of comparing with nothing.
  const Image& find(const std::string& key) const {
    for (const Image& i : album_.images) {
      if (i.key == key) return i;
    }
    throw std::logic_error("no image " + key);
  }

  Album album_;
};

TEST_F(V2ImageSourceTest, ListsEveryImageOnceInTheServicesOrder) {
  fake_.set_page_overlap(true);
  V2Api api = signed_in_api();
  V2ImageSource source(api);
  // Expects the order the album holds the images in, not key order, with each key once even though
  // pages overlap.
  EXPECT_EQ(source.list_images({"Al1", "() Album -Al1"}),
            (std::vector<std::string>{"Kb", "Kt", "Kd", "Ks", "Kv", "Kg", "Ka", "Kn", "Kx", "Km"}));
}

TEST_F(V2ImageSourceTest, LocatesEachKindOfFile) {
  V2Api api = signed_in_api();
  V2ImageSource source(api);
  // locate only knows images from albums already listed, so the listing must come first.
  source.list_images({"Al1", "() Album -Al1"});
  const struct {
    const char* key;
    const char* name;
    bool md5_matches;
    std::optional<std::int64_t> time;
  } cases[] = {
      {"Kt", "taken.jpg", true, 1556886130},        // DateTimeOriginal
      {"Kd", "dated.jpg", true, std::nullopt},      // never the upload Date
      {"Ka", "twin.jpg", true, std::nullopt},       // the smaller key keeps the name
      {"Kb", "Twin (Kb).jpg", true, std::nullopt},  // the other gets its key
      {"Ks", "a(1) b.jpg", true, std::nullopt},     // a file served only when signed
      {"Kv", "clip.mov", true, std::nullopt},       // a video's own original
      {"Km", "bad.jpg", false, std::nullopt},       // the download check will fail it
  };
  for (const auto& c : cases) {
    const RemoteFile file = source.locate(c.key);
    const Image& served = find(c.key);
    // The URL must be the fake's own file URL for that image.
    EXPECT_EQ(file.url, fake_.file_url("Al1", served)) << c.key;
    EXPECT_EQ(file.file_name, c.name) << c.key;
    EXPECT_EQ(file.size, static_cast<std::int64_t>(served.data.size())) << c.key;
    // The md5 matches the served bytes for every case but Km, whose reported md5 is wrong on
    // purpose.
    EXPECT_EQ(file.md5 == md5_of(served.data), c.md5_matches) << c.key;
    // The length check holds even for Km, so a wrong md5 is still a well-formed one.
    EXPECT_EQ(file.md5.size(), 32u) << c.key;
    EXPECT_EQ(file.modified_time, c.time) << c.key;
    EXPECT_TRUE(file.follow_redirects) << c.key;
    // The file itself, as the download will ask for it.
    EXPECT_EQ(client_.fetch_text(file.url, {file.request_headers, nullptr, {}}), served.data)
        << c.key;
  }
  EXPECT_EQ(fake_.refused_signatures(), 0);
  // The space is percent-encoded in the URL, while the parentheses stay as they are.
  EXPECT_NE(fake_.file_url("Al1", find("Ks")).find("/a(1)%20b.jpg"), std::string::npos);
}

TEST_F(V2ImageSourceTest, APrivateFileNeedsTheSignature) {
  try {
    // Fetched without the source's request headers, so no signature goes with it and the fake
    // answers 401.
    client_.fetch_text(fake_.file_url("Al1", find("Ks")));
    FAIL() << "served unsigned";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status_code(), 401);
  }
}

TEST_F(V2ImageSourceTest, AVideoWithoutAnOriginalComesAsItsLargestVideo) {
  V2Api api = signed_in_api();
  V2ImageSource source(api);
  source.list_images({"Al1", "() Album -Al1"});
  const RemoteFile file = source.locate("Kg");
  // With no original, the name keeps the image's stem but takes the extension of the largest
  // video, so ".mov" becomes ".mp4".
  EXPECT_EQ(file.file_name, "movie.mp4");
  EXPECT_EQ(file.size, static_cast<std::int64_t>(find("Kg").largest_video.size()));
  EXPECT_EQ(file.md5, md5_of(find("Kg").largest_video));
  // The URL points at the largest video's file, not at an original.
  EXPECT_EQ(file.url, fake_.base() + "/files/Al1/video-Kg.mp4");
  EXPECT_EQ(client_.fetch_text(file.url, {file.request_headers, nullptr, {}}),
            find("Kg").largest_video);
}

TEST_F(V2ImageSourceTest, AnImageWithoutAFileFailsWithTheReason) {
  V2Api api = signed_in_api();
  V2ImageSource source(api);
  source.list_images({"Al1", "() Album -Al1"});
  const struct {
    const char* key;
    const char* reason;
  } cases[] = {{"Kn", "no original file for this image"},
               {"Kx", "no file for this video"},
               {"unknown", "not in any album listed"}};
  for (const auto& c : cases) {
    try {
      source.locate(c.key);
      ADD_FAILURE() << "located " << c.key;
    } catch (const ServiceRefusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.reason), std::string::npos) << refusal.what();
    }
  }
}

// A second run sees the images in another order and names them alike.
TEST_F(V2ImageSourceTest, NamesStayTheSameWhenTheOrderChanges) {
  std::map<std::string, std::string> first;
  {
    V2Api api = signed_in_api();
    V2ImageSource source(api);
    for (const std::string& id : source.list_images({"Al1", ""})) {
      // Kn and Kx are skipped because locate refuses them.
      if (id != "Kn" && id != "Kx") first[id] = source.locate(id).file_name;
    }
  }
  // Reverses the album and hands it to the fake again, so the second run lists the same images in
  // the opposite order.
  std::reverse(album_.images.begin(), album_.images.end());
  fake_.set_account({"nick", {album_}});
  V2Api api = signed_in_api();
  V2ImageSource source(api);
  std::map<std::string, std::string> second;
  for (const std::string& id : source.list_images({"Al1", ""})) {
    if (id != "Kn" && id != "Kx") second[id] = source.locate(id).file_name;
  }
  EXPECT_EQ(first, second);
  // Ka keeps the plain name even though the reversed order lists it before Kb.
  EXPECT_EQ(second.at("Ka"), "twin.jpg");
}

TEST_F(V2ImageSourceTest, AnEmptyAlbum) {
  fake_.set_account({"nick", {{"E1", "Empty", "/Empty", {}}}});
  V2Api api = signed_in_api();
  V2ImageSource source(api);
  // An empty album lists nothing, without error.
  EXPECT_TRUE(source.list_images({"E1", ""}).empty());
}

// What the source keeps of an album goes once the runner is done with it; an
// image also in an album still in flight stays until that one is done too.
TEST_F(V2ImageSourceTest, AnAlbumDoneIsForgottenButNotItsImagesStillInFlight) {
  // Kt is in both albums, Kd only in Al1, and Ko only in Al2.
  fake_.set_account({"nick",
                     {album_, Album{"Al2", "Other", "/Other",
                                    {image("Kt", "taken.jpg", "taken bytes"),
                                     image("Ko", "own.jpg", "own bytes")}}}});
  V2Api api = signed_in_api();
  V2ImageSource source(api);
  source.list_images({"Al1", ""});
  source.list_images({"Al2", ""});
  source.album_done({"Al1", ""});
  // Once Al1 is done, Kd belongs to no album still listed, so locate refuses it and
  // owner_file_name gives an empty name.
  EXPECT_THROW(source.locate("Kd"), ServiceRefusal);
  EXPECT_EQ(source.owner_file_name("Kd"), "");
  // Kt survives Al1's end because Al2 still holds it.
  EXPECT_EQ(source.locate("Kt").file_name, "taken.jpg");
  EXPECT_EQ(source.locate("Ko").file_name, "own.jpg");
  source.album_done({"Al2", ""});
  // With both albums done, nothing of either is kept.
  EXPECT_THROW(source.locate("Kt"), ServiceRefusal);
  EXPECT_THROW(source.locate("Ko"), ServiceRefusal);
  source.album_done({"Al2", ""});  // twice, or never listed: nothing to forget
  source.album_done({"Al9", ""});
}

}  // namespace
}  // namespace pixhoard::v2
