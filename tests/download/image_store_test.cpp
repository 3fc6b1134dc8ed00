// The image store against the local fake service: what lands on disk, the
// texts it returns, and what is left after each kind of failure.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "download/image_store.h"
#include "fake_service/fake_endpoint.h"
#include "fake_service/fake_service.h"
#include "lowered_rights.h"
#include "net/http_client.h"
#include "service/rest/replies.h"
#include "service/rest/rest_image_source.h"
#include "service/rest/requests.h"
#include "service/service_config.h"
#include "test_files.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::fake::Behaviour;

// The key given to the fake account and to each RestImageSource; the URL lookup query must carry
// it verbatim.
const std::string kKey = "STORETESTKEY0123456789abcdefghij";
// Old-style album entry: album_id_from_entry takes the album from it (the file lives under
// /photos/1234567/), and the album folder is named by the whole text.
const std::string kEntry = "(Travel) Paris 2006 -1234567";
const std::string kSkipped = "123456-O.jpg already exists. Skipping this file.";
const std::string kNoName = "Image 123456 has no usable file name. Skipping this file.";

// Replaces any file at the path; used to plant an old copy or a file standing where a folder
// should go.
void write_file(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Every name in a folder, hidden ones included.
std::set<std::string> names_in(const fs::path& folder) {
  // A set, so comparisons ignore the order the directory yields its entries in.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Each test gets its own temporary root, a fake service with one account and one album of three
// images, and a live session. It also gets the job whose output_folder and overwrite each fetch
// reads anew.
class ImageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, hence a writable string; the folder is unique
    // per test.
    std::string pattern = (fs::temp_directory_path() / "pixhoard-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // Image 123456 carries the 300 KiB body; image 7 is named by 240 characters plus ".jpg" (244,
    // within a 255-byte name limit); image 8 by 300 plus ".jpg" (304, over it).
    service.add_account({"store@example.org", "secret", kKey,
                         {{"1234567", "Paris 2006", std::string("Travel"),
                           {{"123456", "123456-O.jpg", image_data}, {"7", std::string(240, 'n') + ".jpg", "long"},
                            {"8", std::string(300, 'l') + ".jpg", "longer"}}}}});
    // API calls go to the secure prefix; the first test checks that they arrive as https.
    base_url = pixhoard::fake::endpoint_config(service).secure_prefix();
    // The endpoint the window starts with: requests over TLS.
    httpc.set_transport(pixhoard::Transport::Tls);
    job.output_folder = root.string();
    // Logging in once here lets every fetch reuse the session id.
    session_id = pixhoard::read_session_id(pixhoard::send_request(
        httpc, base_url, pixhoard::login_params("store@example.org", "secret", kKey)));
    ASSERT_FALSE(session_id.empty());
    // Drops the login request, so request counts in the tests start at the image (2 in the first
    // test, 5 in UnusableFileNameWritesNothing).
    service.clear_requests();
  }

  void TearDown() override {
    // Read-only folders of a test must not keep the folder from going.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(root);
  }

  // A fresh source and context per call, so no state carries between fetches. Folder problems are
  // collected in messages, only the display text is returned, and anything store_image throws
  // reaches the test. The album has no name or folders, so the entry text alone names its folder.
  std::string fetch(const std::string& image_id = "123456", const std::string& entry = kEntry) {
    pixhoard::RestImageSource source(httpc, base_url, kKey, session_id);
    pixhoard::StoreContext context{httpc, source, job, {}, {}, {}};
    context.folder_problem = [this](const std::string& text) { messages.push_back(text); };
    return pixhoard::store_image(context, 0, {pixhoard::album_id_from_entry(entry), entry}, image_id)
        .report.display_text;
  }

  // An album of the current API's shape: its folders and name, whatever the source.
  std::string fetch_nested(const std::string& image_id, const std::vector<std::string>& folders,
                           std::vector<std::string>* named = nullptr) {
    pixhoard::RestImageSource source(httpc, base_url, kKey, session_id);
    pixhoard::StoreContext context{httpc, source, job, {}, {}, {}};
    context.folder_problem = [this](const std::string& text) { messages.push_back(text); };
    if (named) context.named_in = [named](const std::string& folder) { named->push_back(folder); };
    pixhoard::AlbumRef album{"1234567", kEntry};
    album.name = "Paris 2006";
    album.folders = folders;
    return pixhoard::store_image(context, 0, album, image_id).report.display_text;
  }

  // Counts only transfers of image 123456's file, not API calls; zero means the store never asked
  // for the bytes.
  std::size_t file_requests() const { return service.requests_for("/photos/1234567/123456-O.jpg").size(); }

  fs::path album() const { return root / kEntry; }
  fs::path target() const { return album() / "123456-O.jpg"; }

  // 300 KiB, so the faults that cut at 100,000 or 50,000 bytes fall well inside the body.
  const std::string image_data = bytes(300 * 1024, 1);
  pixhoard::fake::FakeService service;
  // A crawl judged over 2 seconds rather than a minute.
  pixhoard::HttpClient httpc{{service.ca_file(),
                              {std::chrono::milliseconds(5'000), std::chrono::milliseconds(1'000),
                               32u << 20, 1024, std::chrono::milliseconds(2'000)}}};
  // Tests change output_folder and overwrite between fetches; each fetch passes the job as it is
  // then.
  pixhoard::DownloadJob job;
  std::string base_url;
  std::string session_id;
  fs::path root;
  std::vector<std::string> messages;
};

TEST_F(ImageStoreTest, StoresTheBodyUnderTheUrlsLastSegment) {
  // The display text uses backslashes and a leading "...", whatever the platform.
  EXPECT_EQ(fetch(), "...\\" + kEntry + "\\123456-O.jpg");
  EXPECT_EQ(read_file(target()), image_data);
  // Only the album folder is made under root, and only the file inside it: nothing else is left.
  EXPECT_EQ(names_in(root), std::set<std::string>{kEntry});
  EXPECT_EQ(names_in(album()), std::set<std::string>{"123456-O.jpg"});
  EXPECT_TRUE(messages.empty());

  const auto requests = service.requests();
  // First the URL lookup over https with key and session, then the file itself over plain http,
  // the scheme of the URL the fake returns by default.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].scheme, "https");
  EXPECT_EQ(requests[0].query, "method=smugmug.images.getURLs&ImageID=123456&APIKey=" + kKey +
                                   "&SessionID=" + session_id);
  EXPECT_EQ(requests[1].scheme, "http");
  EXPECT_EQ(requests[1].path, "/photos/1234567/123456-O.jpg");
}

TEST_F(ImageStoreTest, ExistingFileIsSkippedUnlessOverwriting) {
  ASSERT_TRUE(fs::create_directory(album()));
  write_file(target(), "old");

  // The file name comes from the URL lookup, so that call is still made once, but no transfer
  // follows and the old bytes stay.
  EXPECT_EQ(fetch(), kSkipped);
  EXPECT_EQ(read_file(target()), "old");
  EXPECT_EQ(service.requests_for("smugmug.images.getURLs").size(), 1u);
  EXPECT_EQ(file_requests(), 0u);

  // With overwrite the same image is fetched again, replacing the old three bytes without leaving
  // a second name beside it.
  job.overwrite = true;
  EXPECT_EQ(fetch(), "...\\" + kEntry + "\\123456-O.jpg");
  EXPECT_EQ(read_file(target()), image_data);
  EXPECT_EQ(names_in(album()), std::set<std::string>{"123456-O.jpg"});
}

TEST_F(ImageStoreTest, HttpsUrlGoesOverTls) {
  // The transfer's scheme follows the original URL, not the transport set for API calls.
  service.set_original_url("123456", service.https_base() + "/photos/1234567/123456-O.jpg");
  EXPECT_EQ(fetch(), "...\\" + kEntry + "\\123456-O.jpg");
  EXPECT_EQ(read_file(target()), image_data);
  const auto transfers = service.requests_for("/photos/1234567/123456-O.jpg");
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].scheme, "https");
}

TEST_F(ImageStoreTest, LongFileNameStillStores) {
  // 244 characters fit the name limit, so the name is kept whole.
  EXPECT_EQ(fetch("7"), "...\\" + kEntry + "\\" + std::string(240, 'n') + ".jpg");
  EXPECT_EQ(read_file(album() / (std::string(240, 'n') + ".jpg")), "long");
  EXPECT_EQ(names_in(album()).size(), 1u);
}

TEST_F(ImageStoreTest, AlbumNamesStayOneFolderBelowTheOutputFolder) {
  const struct {
    std::string entry;
    std::string folder;
  } cases[] = {
      {"(A/B) x -1234567", "(A_B) x -1234567"},
      {"(A\\B) ../x -1234567", "(A_B) .._x -1234567"},
      // Trailing dots go on every disk (the one naming rule, store_names.h).
      {"..", "_"},
      {".", "_"},
      {"", "_"},
      {"(Travel) a:b? -7", "(Travel) a_b_ -7"},
  };
  // Separators, ":" and "?" become "_", and a name that is all dots or empty becomes "_"; "../x"
  // inside a longer name keeps its dots because it is not a path of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(fetch("123456", c.entry), "...\\" + c.folder + "\\123456-O.jpg");
    EXPECT_EQ(read_file(root / c.folder / "123456-O.jpg"), image_data);
    EXPECT_EQ(names_in(root / c.folder), std::set<std::string>{"123456-O.jpg"});
    // Each case removes its folder and checks root is empty, so the next case starts clean.
    fs::remove_all(root / c.folder);
    EXPECT_TRUE(names_in(root).empty());
  }
  // Nothing was written beside root, so no entry climbed out of the output folder.
  EXPECT_TRUE(names_in(root.parent_path()).count("123456-O.jpg") == 0);
}

TEST_F(ImageStoreTest, NestedAlbumFoldersAreMadeLevelByLevel) {
  std::vector<std::string> named;
  // The newline in "France\n" becomes "_"; the display text names only the album's own folder and
  // the file, not the folders above.
  EXPECT_EQ(fetch_nested("123456", {"Travel", "France\n"}, &named), "...\\Paris 2006\\123456-O.jpg");
  const fs::path album = root / "Travel" / "France_" / "Paris 2006";
  EXPECT_EQ(read_file(album / "123456-O.jpg"), image_data);
  EXPECT_EQ(names_in(root), std::set<std::string>{"Travel"});
  // Every new folder's parent, then the album's own, so that each name reaches the disk.
  const std::vector<std::string> folders = {root.string(), (root / "Travel").string(),
                                            (root / "Travel" / "France_").string(), album.string()};
  EXPECT_EQ(named, folders);

  // A second image into the same album: all folders now exist, so only the album folder is
  // reported.
  named.clear();
  EXPECT_EQ(fetch_nested("7", {"Travel", "France\n"}, &named), "...\\Paris 2006\\" + std::string(240, 'n') + ".jpg");
  EXPECT_EQ(named, std::vector<std::string>{album.string()}) << "folders that exist are not named again";
}

TEST_F(ImageStoreTest, NameTooLongForTheFileSystemIsShortenedNotLost) {
  // 247 'l' characters plus " (8).jpg" (8 characters) make exactly 255: the 304-character name is
  // cut and the image id added in brackets.
  const std::string stored = std::string(255 - 4 - 4, 'l') + " (8).jpg";
  EXPECT_EQ(fetch_nested("8", {}), "...\\Paris 2006\\" + stored);
  EXPECT_EQ(read_file(root / "Paris 2006" / stored), "longer");
  EXPECT_EQ(names_in(root / "Paris 2006").size(), 1u);
}

TEST_F(ImageStoreTest, FolderInTheWayOfANestedAlbumFailsTheImageOnly) {
  write_file(root / "Travel", "a file, not a folder");
  // A folder that cannot be made comes back as the display text, not an exception, and is also
  // passed to folder_problem.
  EXPECT_EQ(fetch_nested("123456", {"Travel"}), "Error creating directory.");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Cannot create non-existent directory " + (root / "Travel" / "Paris 2006").string());
  // The file in the way is left as it was.
  EXPECT_EQ(read_file(root / "Travel"), "a file, not a folder");
}

TEST_F(ImageStoreTest, UnusableFileNameWritesNothing) {
  const std::string photos = service.http_base() + "/photos/1234567/";
  // URLs whose last segment is "..", "." or empty, and an empty URL, all give no file name.
  for (const std::string& url : {photos + "..", photos + ".", photos, std::string()}) {
    SCOPED_TRACE(url);
    service.set_original_url("123456", url);
    EXPECT_EQ(fetch(), kNoName);
    // Not even the album folder is made when there is no name to store under.
    EXPECT_TRUE(names_in(root).empty());
  }
  // A reply without an OriginalURL at all.
  Behaviour no_url;
  no_url.body = pixhoard::fake::ok_reply("<ImageURLs><Image id=\"123456\"/></ImageURLs>");
  service.on_method("smugmug.images.getURLs", no_url);
  EXPECT_EQ(fetch(), kNoName);
  EXPECT_TRUE(names_in(root).empty());
  // Four loop fetches plus the one without an OriginalURL, one lookup each and no transfer.
  EXPECT_EQ(service.requests().size(), 5u) << "only the image URL requests";
  EXPECT_TRUE(messages.empty());
}

// Every way a transfer can fail leaves no file under the image's name, or the
// old one untouched, and no part file behind.
TEST_F(ImageStoreTest, FailedTransferLeavesNoBrokenFile) {
  // Every fault sends the real body as a JPEG, so any failure comes from the transfer, not from
  // the content.
  const auto behaviour = [&](Behaviour::Kind kind, int status, std::size_t cut, std::chrono::milliseconds stall) {
    Behaviour b;
    b.kind = kind;
    b.status = status;
    b.body = image_data;
    b.cut_after = cut;
    b.stall = stall;
    b.headers = {{"Content-Type", "image/jpeg"}};
    return b;
  };
  using Kind = Behaviour::Kind;
  // Each fault runs twice, onto a new file and over an old one.
  const struct {
    const char* name;
    Behaviour behaviour;
    const char* reason;  // in the failure's text, when checked
  } faults[] = {
      {"connection dropped mid-body", behaviour(Kind::DropMidBody, 200, 100'000, {}), nullptr},
      {"body short of its Content-Length", behaviour(Kind::ShortBody, 200, 100'000, {}), nullptr},
      {"404", behaviour(Kind::Reply, 404, 0, {}), nullptr},
      {"500", behaviour(Kind::Reply, 500, 0, {}), nullptr},
      {"stalled server", behaviour(Kind::Stall, 200, 50'000, std::chrono::milliseconds(4'000)),
       "Read timed out: the server sent nothing for 1 second."},
      {"trickling server", [&] {
         Behaviour b = behaviour(Kind::Slow, 200, 0, {});
         // 300 bytes a second is below the 1 KiB a second the client demands over 2 seconds.
         b.bytes_per_second = 300;
         return b;
       }(),
       "Read timed out: the server sent less than 1 KiB a second over 2 seconds."},
  };
  for (const auto& fault : faults) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(fault.name) + (existing ? ", overwriting" : ", new file"));
      // Each round starts from an empty album folder, so a leftover of an earlier round cannot
      // hide a new one.
      fs::remove_all(album());
      fs::create_directory(album());
      if (existing) write_file(target(), "old");
      job.overwrite = existing;
      service.clear_behaviours();
      service.on_path("/photos/1234567/123456-O.jpg", fault.behaviour);

      std::string failure;
      try {
        // Transfer failures surface as exceptions from store_image, unlike folder problems, which
        // come back as text.
        fetch();
      } catch (const std::exception& e) {
        failure = e.what();
      }
      EXPECT_FALSE(failure.empty()) << "the transfer failed";
      if (fault.reason != nullptr) {
        EXPECT_NE(failure.find(fault.reason), std::string::npos) << failure;
      }
      if (existing) {
        EXPECT_EQ(read_file(target()), "old");
        EXPECT_EQ(names_in(album()), std::set<std::string>{"123456-O.jpg"});
      } else {
        // Without an old file, the album folder stays empty: no partial file under any name.
        EXPECT_TRUE(names_in(album()).empty());
      }
    }
  }
  // The store works again once the service does.
  service.clear_behaviours();
  // The last round left "old" at the target, so without overwrite this fetch would only be
  // skipped.
  job.overwrite = true;
  EXPECT_EQ(fetch(), "...\\" + kEntry + "\\123456-O.jpg");
  EXPECT_EQ(read_file(target()), image_data);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ImageStoreTest, FolderThatCannotBeMadeIsReported) {
  const std::string missing = (root / "missing").string();
  const struct {
    const char* name;
    std::string output_folder;
    std::string album_path;  // as the message names it
    bool lowered;
  } cases[] = {
      {"output folder gone", missing, missing + "/" + kEntry, false},
      {"output folder text ending in a separator", missing + "/", missing + "//" + kEntry, false},
      {"a file where the album folder goes", root.string(), root.string() + "/" + kEntry, false},
      {"read-only output folder", (root / "readonly").string(), (root / "readonly").string() + "/" + kEntry, true},
  };
  // A plain file where the album folder goes, for the case whose output folder is root.
  write_file(album(), "a file");
  fs::create_directory(root / "readonly");
  // Read and search only: the folder can be listed and entered but gets no new entries.
  fs::permissions(root / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    job.output_folder = c.output_folder;
    std::string text;
    {
      // The rights are lowered for every case, so the read-only folder refuses even when the tests
      // run as root.
      LoweredRights lowered;
      if (c.lowered) {
        // Fails outright rather than passing when the rights could not be lowered.
        ASSERT_TRUE(refuses_new_entries(c.output_folder));
      }
      text = fetch();
    }
    EXPECT_EQ(text, "Error creating directory.");
    // Paths in the message are joined as text, so an output folder ending in "/" gives "//" before
    // the entry.
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot create non-existent directory " + c.album_path});
    // The count is never cleared, so zero here means no case asked for the file.
    EXPECT_EQ(file_requests(), 0u);
  }
  EXPECT_EQ(read_file(album()), "a file");
  // A missing output folder is not created by the store.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(names_in(root / "readonly").empty());
}

TEST_F(ImageStoreTest, ReadOnlyAlbumFolderFailsWithoutWriting) {
  fs::create_directory(album());
  write_file(target(), "old");
  // The old file sits in a folder that can be read but not changed, and overwrite asks to replace
  // it.
  fs::permissions(album(), fs::perms::owner_read | fs::perms::owner_exec);
  job.overwrite = true;
  {
    LoweredRights lowered;
    ASSERT_TRUE(refuses_new_entries(album().string()));
    EXPECT_THROW(fetch(), std::runtime_error);
  }
  EXPECT_EQ(read_file(target()), "old");
  // The old bytes stay and no other entry is left beside them.
  EXPECT_EQ(names_in(album()), std::set<std::string>{"123456-O.jpg"});
}

TEST_F(ImageStoreTest, DirectoryAtTheFilePathIsNoExistingFile) {
  // A directory with content at the file's own path.
  fs::create_directories(target() / "inside");
  // In neither mode is it taken for an existing file to skip; both throw.
  for (const bool overwrite : {false, true}) {
    job.overwrite = overwrite;
    EXPECT_THROW(fetch(), std::runtime_error);
  }
  EXPECT_TRUE(fs::is_directory(target() / "inside"));
  EXPECT_EQ(names_in(album()), std::set<std::string>{"123456-O.jpg"});
  // The failure comes before any transfer is asked for.
  EXPECT_EQ(file_requests(), 0u);
}

}  // namespace
}  // namespace download_test
