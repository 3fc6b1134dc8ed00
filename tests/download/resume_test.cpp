// Big files cut off and fetched again: the next run asks for the rest with a
// Range request and checks the whole file; a server that ignores the range,
// or a part file changed underneath, starts over cleanly; two same-named
// images in flight at once each keep a part of their own.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "download/download_runner.h"
#include "download/resumable_part.h"
#include "net/http_client.h"
#include "range_server.h"
#include "test_files.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::JobSummary;

// 3 << 20 is 3,145,728 bytes. A 100,000-byte file gets no part kept, as
// SmallFilesAndFilesWithoutAChecksumAreNotKept shows, so the resume tests use this size.
constexpr std::size_t kSize = 3 << 20;  // big enough to be resumed
// Byte count after which the server breaks off the first transfer. A resume then asks for
// "bytes=1234567-" and receives kSize - kCut = 1,911,161 bytes.
constexpr std::size_t kCut = 1'234'567;

// Lowercase hex MD5 of the raw bytes, made with Qt's toHex. add() stores it as the file's expected
// checksum, which a joined part plus rest must match.
std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArrayView(data.data(), static_cast<qsizetype>(data.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// In-memory ImageSource. list_images throws for albums in `list_fails`, answers from `lists` when
// the album has its own entry, and otherwise from `ids`. locate uses map::at, so an unlisted key
// throws std::out_of_range.
class Files : public pixhoard::ImageSource {
 public:
  std::vector<std::string> list_images(const pixhoard::AlbumRef& album) override {
    if (list_fails.contains(album.id)) throw std::runtime_error("page 2 of the list was refused");
    const auto it = lists.find(album.id);
    return it == lists.end() ? ids : it->second;
  }
  pixhoard::RemoteFile locate(const std::string& id) override { return files.at(id); }
  std::vector<std::string> ids;  // every album's, unless `lists` has its own
  // Per-album lists keyed by album id. An album absent here falls back to `ids`.
  std::map<std::string, std::vector<std::string>> lists;
  std::set<std::string> list_fails;  // albums whose list breaks off part way
  // RemoteFile per image key, filled by ResumeTest::add. A second add under the same key replaces
  // the entry, which is how a test stands in a new upload.
  std::map<std::string, pixhoard::RemoteFile> files;
};

// Names of the folder's direct entries only: files, folders and links alike. directory_iterator
// throws if the folder is missing.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class ResumeTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX inside `pattern`'s own buffer, giving each test a fresh root. The
  // job has one album, A1, stored in "Album". It goes on past a failed image, so each run reports
  // every image.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pixhoard-resume-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    job.output_folder = root.string();
    job.albums = {{"A1", "Album"}};
    job.stop_at_first_failure = false;
  }
  void TearDown() override { fs::remove_all(root); }

  // An image `key` named `name`, `data` served at /<key>.
  void add(const std::string& key, const std::string& name, const std::string& data) {
    // Serving a path again replaces its body. Later tests use this to change the bytes behind a
    // key without touching the source.
    server.serve("/" + key, data);
    // Each call appends the key, so adding one key twice lists it twice.
    source.ids.push_back(key);
    // URL, stored name, byte size and MD5 are set; every other field is left empty, false or null.
    source.files[key] = {server.url("/" + key), name, static_cast<std::int64_t>(data.size()),
                         md5_hex(data), std::nullopt, {}, false, false, {}, {}, {}, nullptr, false};
  }

  // Each run builds a new DownloadRunner with a silent observer. Whatever one run passes to the
  // next goes through the album folder, the server and the fixture's members.
  JobSummary run(int transfers = 1) {
    job.transfers = transfers;
    pixhoard::DownloadObserver quiet;
    pixhoard::DownloadRunner runner(client, source, quiet);
    return runner.run(job);
  }

  fs::path album() const { return root / "Album"; }
  // Where ResumablePart keeps the part for this folder and key. Its record lies beside it with
  // ".record" appended, as the tests below check.
  fs::path part_of(const std::string& key) const {
    return pixhoard::ResumablePart::path_for(album().string(), key);
  }

  RangeServer server;
  pixhoard::HttpClient client;
  Files source;
  pixhoard::DownloadJob job;
  fs::path root;
};

TEST_F(ResumeTest, ACutTransferGoesOnWhereItStoppedOrStartsOverCleanly) {
  const struct {
    const char* name;
    bool honour_ranges;
    std::function<void(const fs::path& part)> meddle;  // with the part between the runs
    // True when the second run must ask for the rest with a Range header instead of receiving the
    // whole file.
    bool resumes;
  } cases[] = {
      {"range honoured", true, nullptr, true},
      {"range ignored: the whole file again", false, nullptr, false},
      {"part longer than recorded", true,
       [](const fs::path& part) { std::ofstream(part, std::ios::app) << "more"; }, false},
      {"part shorter than recorded", true,
       [](const fs::path& part) { fs::resize_file(part, kCut / 2); }, false},
      {"part's first bytes changed", true,
       [](const fs::path& part) {
         // In and out mode keeps the file from being truncated. put overwrites only the first
         // byte, so the length stays kCut while the content no longer matches.
         std::fstream file(part, std::ios::in | std::ios::out | std::ios::binary);
         file.put('#');
       },
       false},
      {"record gone", true,
       [](const fs::path& part) { fs::remove(part.string() + ".record"); }, false},
  };
  const std::string data = bytes(kSize, 7);
  add("K1", "big.mov", data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the folder drops the previous case's finished file, part and record, so each case
    // starts from nothing.
    fs::remove_all(album());
    server.clear_requests();
    server.set_honour_ranges(c.honour_ranges);
    // Only the next request for /K1 is broken off. The second run's request is served to the end.
    server.cut_next("/K1", kCut);

    const JobSummary cut = run();
    // A cut transfer counts as one failed image, leaves no finished file, and keeps a part of
    // exactly kCut bytes.
    EXPECT_EQ(cut.failed, 1u);
    EXPECT_FALSE(fs::exists(album() / "big.mov"));
    ASSERT_TRUE(fs::exists(part_of("K1")));
    EXPECT_EQ(fs::file_size(part_of("K1")), kCut);
    if (c.meddle) c.meddle(part_of("K1"));

    const JobSummary again = run();
    // The first failure's reason is printed when nothing is stored.
    EXPECT_EQ(again.stored, 1u) << (again.failures.empty() ? "" : again.failures[0].reason);
    EXPECT_EQ(read_file(album() / "big.mov"), data);
    // After success only the finished file remains: part and record are gone whether the part was
    // resumed or thrown away.
    EXPECT_EQ(names_in(album()), std::set<std::string>{"big.mov"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first run of each case starts at byte 0 and sends no Range header.
    EXPECT_EQ(requests[0].range, "");
    if (c.resumes) {
      // A resume asks from byte kCut to the end and is sent only the 1,911,161 missing bytes.
      EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(kCut) + "-");
      EXPECT_EQ(requests[1].body_sent, kSize - kCut);
    } else {
      // Starting over sends all kSize bytes. This covers a server that ignored the range and a
      // part refused before asking.
      EXPECT_EQ(requests[1].body_sent, kSize);
    }
  }
}

// The second add gives K1 a size of kSize + 10 and another checksum. The part left from the old
// bytes no longer matches, and the one request of the second run carries no Range.
TEST_F(ResumeTest, AFileThatChangedOnTheServiceIsFetchedWhole) {
  const std::string old_data = bytes(kSize, 1);
  add("K1", "big.mov", old_data);
  server.cut_next("/K1", kCut);
  EXPECT_EQ(run().failed, 1u);
  // A new upload under the same key: another size and checksum.
  const std::string new_data = bytes(kSize + 10, 2);
  add("K1", "big.mov", new_data);
  // add appended K1 to `ids` a second time; this leaves it listed once.
  source.ids.pop_back();
  server.clear_requests();
  EXPECT_EQ(run().stored, 1u);
  EXPECT_EQ(read_file(album() / "big.mov"), new_data);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].range, "");
}

// The second run resumes, but the tail comes from other bytes (seed 4). The joined file fails its
// MD5 check and takes its part with it, so the third run asks from the start.
TEST_F(ResumeTest, AResumedFileThatFailsItsChecksumLeavesNothingToResume) {
  const std::string data = bytes(kSize, 3);
  add("K1", "big.mov", data);
  server.cut_next("/K1", kCut);
  EXPECT_EQ(run().failed, 1u);
  // The rest that comes is not the file's: the whole fails its check.
  server.serve("/K1", bytes(kSize, 4));
  const JobSummary bad = run();
  ASSERT_EQ(bad.failed, 1u);
  EXPECT_NE(bad.failures[0].reason.find("MD5"), std::string::npos) << bad.failures[0].reason;
  // Neither the bad file nor its part nor its record is left in the folder.
  EXPECT_TRUE(names_in(album()).empty());
  server.serve("/K1", data);
  server.clear_requests();
  EXPECT_EQ(run().stored, 1u);
  EXPECT_EQ(read_file(album() / "big.mov"), data);
  EXPECT_EQ(server.requests().at(0).range, "");
}

// Two keys with different names are cut at different offsets and run two at a time. Each part,
// found by key, resumes from its own length.
TEST_F(ResumeTest, TwoSameNamedImagesInFlightAtOnceKeepAPartEach) {
  const std::string first = bytes(kSize, 5);
  const std::string second = bytes(kSize + 333, 6);
  add("Ka", "IMG_0001.MOV", first);
  add("Kb", "IMG_0001 (Kb).MOV", second);
  server.cut_next("/Ka", kCut);
  server.cut_next("/Kb", kCut + 1000);
  EXPECT_EQ(run(2).failed, 2u);
  EXPECT_EQ(fs::file_size(part_of("Ka")), kCut);
  EXPECT_EQ(fs::file_size(part_of("Kb")), kCut + 1000);

  server.clear_requests();
  EXPECT_EQ(run(2).stored, 2u);
  EXPECT_EQ(read_file(album() / "IMG_0001.MOV"), first);
  EXPECT_EQ(read_file(album() / "IMG_0001 (Kb).MOV"), second);
  EXPECT_EQ(names_in(album()), (std::set<std::string>{"IMG_0001.MOV", "IMG_0001 (Kb).MOV"}));
  std::map<std::string, std::string> ranges;
  // Requests are keyed by path. clear_requests left only the second run's, one per image.
  for (const auto& request : server.requests()) ranges[request.path] = request.range;
  EXPECT_EQ(ranges["/Ka"], "bytes=" + std::to_string(kCut) + "-");
  EXPECT_EQ(ranges["/Kb"], "bytes=" + std::to_string(kCut + 1000) + "-");
}

// Neither case keeps a part after the cut. The 100,000-byte file is too small to be resumed, and
// the kSize file has an empty md5, so there is nothing to check a joined file against.
TEST_F(ResumeTest, SmallFilesAndFilesWithoutAChecksumAreNotKept) {
  const struct {
    std::size_t size;
    bool with_md5;
  } cases[] = {{100'000, true}, {kSize, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    fs::remove_all(album());
    // A fresh Files drops the previous case's ids and files, so K1 is listed once.
    source = Files{};
    const std::string data = bytes(c.size, 8);
    add("K1", "file.bin", data);
    if (!c.with_md5) source.files["K1"].md5.clear();
    server.cut_next("/K1", c.size / 2);
    EXPECT_EQ(run().failed, 1u);
    EXPECT_TRUE(names_in(album()).empty());
  }
}

TEST_F(ResumeTest, APartOfAnImageNoLongerListedGoesOnceTheAlbumIsListedWhole) {
  const std::string gone = bytes(kSize, 9);
  const std::string kept = bytes(kSize + 5, 10);
  add("K1", "gone.mov", gone);
  add("K2", "kept.mov", kept);
  server.cut_next("/K1", kCut);
  server.cut_next("/K2", kCut);
  EXPECT_EQ(run().failed, 2u);
  // What the part's name is made of ("K1" is 4b31), in names that are not parts.
  const std::vector<std::string> lookalikes = {
      ".pixhoard-part-key-",         ".pixhoard-part-key-4B31", ".pixhoard-part-key-4b3",
      ".pixhoard-part-key-4b31.bak", ".pixhoard-part-key-4b31x", "pixhoard-part-key-4b31",
      ".pixhoard-part-4b31",         "4b31.record",              "notes.txt"};
  // Each lookalike is a regular file holding "mine". The final check expects every one of them to
  // survive the sweep.
  for (const std::string& name : lookalikes) std::ofstream(album() / name) << "mine";
  // Named as the parts of images the list lacks, but a folder and a link.
  fs::create_directory(album() / ".pixhoard-part-key-4b39");
  fs::create_symlink(album() / "notes.txt", album() / ".pixhoard-part-key-4b38");
  // A record's temporary file left over from an interrupted write. The sweep must remove it along
  // with K1's part.
  const std::string left_record = part_of("K1").string() + ".record.new";
  std::ofstream(left_record) << "torn";
  source.ids = {"K2"};  // K1 deleted on the service

  const struct {
    const char* name;
    bool list_fails;
    bool dry_run;
  } nothing_swept[] = {{"list cut short", true, false}, {"dry run", false, true}};
  for (const auto& c : nothing_swept) {
    SCOPED_TRACE(c.name);
    if (c.list_fails) source.list_fails = {"A1"};
    job.dry_run = c.dry_run;
    run();
    source.list_fails.clear();
    job.dry_run = false;
    EXPECT_TRUE(fs::exists(part_of("K1")));
    EXPECT_TRUE(fs::exists(part_of("K1").string() + ".record"));
    EXPECT_TRUE(fs::exists(left_record));
  }

  server.clear_requests();
  // With a whole list that lacks K1, the run stores K2 and removes K1's part, record and
  // .record.new. The lookalikes, the folder and the link stay.
  EXPECT_EQ(run().stored, 1u);
  EXPECT_EQ(read_file(album() / "kept.mov"), kept);
  std::set<std::string> expected(lookalikes.begin(), lookalikes.end());
  expected.insert({"kept.mov", ".pixhoard-part-key-4b39", ".pixhoard-part-key-4b38"});
  EXPECT_EQ(names_in(album()), expected);
  // notes.txt still holds "mine", so the sweep did not follow the link named as a part to its
  // target.
  EXPECT_EQ(read_file(album() / "notes.txt"), "mine");
  // K2's part was still wanted: it went on where it stopped.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].range, "bytes=" + std::to_string(kCut) + "-");
}

TEST_F(ResumeTest, AnAlbumSharingItsFolderInTheJobSweepsNothing) {
  add("K1", "big.mov", bytes(kSize, 11));
  add("K2", "small.jpg", bytes(1000, 12));
  source.lists = {{"A1", {"K1"}}, {"A2", {"K2"}}};
  server.cut_next("/K1", kCut);
  // The first run has only A1, whose list gives K1, and leaves K1's part.
  EXPECT_EQ(run().failed, 1u);
  ASSERT_TRUE(fs::exists(part_of("K1")));

  // A2's list is whole but says nothing of A1's images, whose list broke off.
  job.albums = {{"A1", "Album"}, {"A2", "Album"}};
  source.list_fails = {"A1"};
  const JobSummary shared = run();
  // Only A2's image is stored. A1's list fails, so no list in the job vouches for K1 and nothing
  // is swept.
  EXPECT_EQ(shared.stored, 1u);
  EXPECT_TRUE(fs::exists(part_of("K1")));
  EXPECT_TRUE(fs::exists(part_of("K1").string() + ".record"));
}

// A killed run leaves parts named with a dot, the image's file name, ".pixhoard-part-" and eight
// lowercase letters or digits. Writing that image's name removes them.
TEST_F(ResumeTest, PartsAKilledRunLeftGoWhenTheirNameIsWrittenAgain) {
  constexpr int kImages = 10;
  for (int i = 0; i < kImages; ++i) {
    add("S" + std::to_string(i), "IMG_" + std::to_string(i) + ".jpg", bytes(2000 + i, 20 + i));
  }
  // Stale parts of images the run stores. Each must be gone afterwards.
  const std::vector<std::string> stale = {".IMG_0.jpg.pixhoard-part-k3j9x0a1",
                                          ".IMG_1.jpg.pixhoard-part-00000000",
                                          ".IMG_9.jpg.pixhoard-part-zzzzzzzz"};
  // Near misses that must stay: an uppercase suffix, seven or nine characters, another infix, an
  // image not in the album, and no leading dot.
  const std::vector<std::string> not_stale = {
      ".IMG_2.jpg.pixhoard-part-K3J9X0A1",  ".IMG_2.jpg.pixhoard-part-k3j9x0a",
      ".IMG_2.jpg.pixhoard-part-k3j9x0a12", ".IMG_2.jpg.other-k3j9x0a1",
      ".IMG_10.jpg.pixhoard-part-k3j9x0a1", "IMG_3.jpg.pixhoard-part-k3j9x0a1"};
  // Both one transfer and eight must leave the same folder.
  for (const int transfers : {1, 8}) {
    SCOPED_TRACE(transfers);
    fs::remove_all(album());
    fs::create_directories(album());
    for (const auto* names : {&stale, &not_stale}) {
      for (const std::string& name : *names) std::ofstream(album() / name) << "left behind";
    }
    // A folder named as a part is someone's folder.
    fs::create_directory(album() / ".IMG_4.jpg.pixhoard-part-abcdefgh");

    // Every one of the ten images is stored.
    EXPECT_EQ(run(transfers).stored, static_cast<std::size_t>(kImages));
    std::set<std::string> expected(not_stale.begin(), not_stale.end());
    expected.insert(".IMG_4.jpg.pixhoard-part-abcdefgh");
    for (int i = 0; i < kImages; ++i) expected.insert("IMG_" + std::to_string(i) + ".jpg");
    EXPECT_EQ(names_in(album()), expected);
    // IMG_9.jpg holds its own served bytes, 2009 bytes with seed 29, and not the stale part's
    // "left behind".
    EXPECT_EQ(read_file(album() / "IMG_9.jpg"), bytes(2009, 29));
  }
}

}  // namespace
}  // namespace download_test
