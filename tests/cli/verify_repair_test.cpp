// verify on an archive with sidecars, and verify --repair through the
// archive: a missing sidecar is written again, an edited one is the user's and
// stays; a file the service changed since is recorded anew, not reported
// "not repaired" forever; a repair stopped, refused or killed loses nothing.

#include <QCryptographicHash>

#include <signal.h>

#include <chrono>
#include <fstream>

#include "archive/archive_index.h"
#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

const fs::path kAlbum = "Travel/Lisbon";

std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class VerifyRepairTest : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    a_ = fake_v2::image("Ka", "a.jpg", image_bytes(21, 40'000));
    a_.caption = "Tram 28, \"Alfama\"\nat dusk";
    b_ = fake_v2::image("Kb", "b.jpg", image_bytes(22, 5'000));
    b_.title = "Miradouro";
    b_.keywords = {"view", "city"};
    c_ = fake_v2::image("Kc", "c.jpg", image_bytes(23, 7'000));  // nothing to keep: no sidecar
    publish();
    sign_in_directly();
    const CliResult fetched = fetch({"--all"});
    ASSERT_EQ(fetched.status, 0) << fetched.err;
    ASSERT_TRUE(fs::exists(sidecar("a.jpg")));
    ASSERT_TRUE(fs::exists(sidecar("b.jpg")));
    ASSERT_FALSE(fs::exists(sidecar("c.jpg")));
  }

  void publish() { fake_.set_account({"nick", {{"Trip", "Lisbon", "/Travel/Lisbon", {a_, b_, c_}}}}); }

  fs::path sidecar(const std::string& photo) const { return output_ / kAlbum / (photo + ".xmp"); }

  CliResult verify(std::vector<std::string> args = {}) const {
    args.insert(args.begin(), {"verify", "-o", output_.string()});
    return run(args);
  }

  fake_v2::Image a_, b_, c_;
};

TEST_F(VerifyRepairTest, AnUntouchedArchiveWithSidecarsIsClean) {
  const CliResult clean = verify();
  EXPECT_EQ(clean.status, 0) << clean.err << clean.out;
  EXPECT_EQ(clean.out,
            "Verified 3 files, 52000 bytes: 0 missing, 0 damaged. "
            "Sidecars: 2 checked, 0 missing, 0 edited, 0 unreadable.\n");
  const CliResult json = verify({"--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            R"({"summary":"clean","files":3,"bytes":52000,"missing":0,"damaged":0,"sidecars":2,)"
            R"("sidecars_missing":0,"sidecars_edited":0,"sidecars_unreadable":0})"
            "\n");
}

// What happened to a.jpg's sidecar, and what verify makes of it.
TEST_F(VerifyRepairTest, EachSidecarFaultIsReportedByPath) {
  const struct {
    const char* name;
    void (*harm)(const fs::path&);
    int status;
    const char* line;
    const char* json_line;
    const char* counts;
  } cases[] = {
      {"deleted", [](const fs::path& p) { fs::remove(p); }, 1,
       "sidecar missing: Travel/Lisbon/a.jpg.xmp (", R"({"sidecar":"Travel/Lisbon/a.jpg.xmp","result":"missing",)",
       "2 checked, 1 missing, 0 edited, 0 unreadable"},
      // The user's own edit is theirs: listed, yet no fault of the archive.
      {"edited", [](const fs::path& p) { write_text(p, "<x:xmpmeta>mine</x:xmpmeta>\n"); }, 0,
       "sidecar edited: Travel/Lisbon/a.jpg.xmp (", R"({"sidecar":"Travel/Lisbon/a.jpg.xmp","result":"edited",)",
       "2 checked, 0 missing, 1 edited, 0 unreadable"},
      {"one_byte_more", [](const fs::path& p) { std::ofstream(p, std::ios::app) << ' '; }, 0,
       "sidecar edited: Travel/Lisbon/a.jpg.xmp (", R"({"sidecar":"Travel/Lisbon/a.jpg.xmp","result":"edited",)",
       "2 checked, 0 missing, 1 edited, 0 unreadable"},
      {"a_folder_in_its_place",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       1, "sidecar unreadable: Travel/Lisbon/a.jpg.xmp (",
       R"({"sidecar":"Travel/Lisbon/a.jpg.xmp","result":"unreadable",)",
       "2 checked, 0 missing, 0 edited, 1 unreadable"},
      {"a_link_in_its_place",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(p.parent_path() / "b.jpg.xmp", p);
       },
       1, "sidecar unreadable: Travel/Lisbon/a.jpg.xmp (",
       R"({"sidecar":"Travel/Lisbon/a.jpg.xmp","result":"unreadable",)",
       "2 checked, 0 missing, 0 edited, 1 unreadable"},
  };
  const std::string written = read_file(sidecar("a.jpg"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.harm(sidecar("a.jpg"));
    const CliResult text = verify();
    EXPECT_EQ(text.status, c.status) << text.err << text.out;
    EXPECT_TRUE(has(text.out, c.line)) << text.out;
    EXPECT_TRUE(has(text.out, std::string("Sidecars: ") + c.counts + ".\n")) << text.out;
    EXPECT_FALSE(has(text.out, "b.jpg")) << text.out;
    const CliResult json = verify({"--json"});
    EXPECT_EQ(json.status, c.status);
    EXPECT_TRUE(has(json.out, c.json_line)) << json.out;
    EXPECT_TRUE(has(json.out, c.status == 0 ? R"({"summary":"clean",)" : R"({"summary":"problems",)")) << json.out;
    // As the run left it, for the next case.
    fs::remove_all(sidecar("a.jpg"));
    write_text(sidecar("a.jpg"), written);
  }
  EXPECT_EQ(verify().status, 0);
}

TEST_F(VerifyRepairTest, RepairWritesAMissingSidecarAgainAndNeverAnEditedOne) {
  const std::string written = read_file(sidecar("a.jpg"));
  const std::string mine = "<x:xmpmeta>my own caption</x:xmpmeta>\n";
  fs::remove(sidecar("a.jpg"));
  write_text(sidecar("b.jpg"), mine);
  // Changed on the service since: still never written over the user's edit.
  b_.title = "Miradouro de Santa Luzia";
  publish();
  fake_.clear_requests();

  const CliResult repaired = verify({"--repair"});
  EXPECT_EQ(repaired.status, 0) << repaired.err << repaired.out;
  EXPECT_TRUE(has(repaired.out, "sidecar repaired: Travel/Lisbon/a.jpg.xmp")) << repaired.out;
  EXPECT_FALSE(has(repaired.out, "repaired: Travel/Lisbon/b.jpg.xmp")) << repaired.out;
  EXPECT_TRUE(read_file(sidecar("a.jpg")) == written);
  EXPECT_TRUE(read_file(sidecar("b.jpg")) == mine) << "the user's edit is theirs";
  EXPECT_EQ(fake_.requests_to("/files/"), 0u) << "no photo was fetched again";
  EXPECT_TRUE(part_files(output_).empty());

  const CliResult after = verify();
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_TRUE(has(after.out, "sidecar edited: Travel/Lisbon/b.jpg.xmp (")) << after.out;
  EXPECT_TRUE(has(after.out, "2 checked, 0 missing, 1 edited, 0 unreadable")) << after.out;
}

// The service's file changed since it was stored, and the local copy was
// damaged or lost: the repair stores the service's file and records it.
TEST_F(VerifyRepairTest, RepairRecordsAFileTheServiceChanged) {
  const struct {
    const char* name;
    std::size_t new_size;
    bool remove;
  } cases[] = {
      {"same_size_damaged", 40'000, false},
      {"other_size_damaged", 41'234, false},
      {"other_size_missing", 39'000, true},
  };
  int seed = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path photo = output_ / kAlbum / "a.jpg";
    if (c.remove) {
      fs::remove(photo);
    } else {
      std::fstream file(photo, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(100);
      file.put('\x7f');
    }
    a_.data = image_bytes(++seed, c.new_size);
    publish();

    const CliResult repaired = verify({"--repair"});
    EXPECT_EQ(repaired.status, 0) << repaired.err << repaired.out;
    EXPECT_TRUE(has(repaired.out, "repaired: Travel/Lisbon/a.jpg (the service's file changed; recorded anew)\n"))
        << repaired.out;
    EXPECT_FALSE(has(repaired.out, "not repaired")) << repaired.out;
    EXPECT_TRUE(read_file(photo) == a_.data);
    {
      ArchiveIndex index(output_.string(), ArchiveIndex::Access::Read);
      const std::optional<IndexedImage> record = index.image("Trip", "Ka");
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->size, static_cast<std::int64_t>(c.new_size));
      EXPECT_EQ(record->md5, md5_hex(a_.data));
      EXPECT_EQ(record->local_path, (kAlbum / "a.jpg").string());
    }
    const CliResult after = verify();
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_TRUE(part_files(output_).empty());
    std::size_t aside = 0;
    for (const auto& entry : fs::recursive_directory_iterator(output_)) {
      aside += entry.path().filename().string().rfind("repair-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(aside, 0u);
  }
}

TEST_F(VerifyRepairTest, AFileGoneFromTheServiceKeepsWhatIsLeftAndSaysWhy) {
  const fs::path photo = output_ / kAlbum / "c.jpg";
  {
    std::fstream file(photo, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(10);
    file.put('\x7f');
  }
  const std::string damaged = read_file(photo);
  fake_.set_account({"nick", {{"Trip", "Lisbon", "/Travel/Lisbon", {a_, b_}}}});
  const CliResult result = verify({"--repair"});
  EXPECT_EQ(result.status, 1) << result.err << result.out;
  EXPECT_TRUE(has(result.out, "not repaired: Travel/Lisbon/c.jpg (gone from the service, nothing to fetch; "))
      << result.out;
  EXPECT_TRUE(read_file(photo) == damaged) << "never less than before";
  EXPECT_TRUE(has(run({"status", "-o", output_.string()}).out, "Travel/Lisbon/c.jpg (gone since"));
}

// A repair killed after it moved a damaged file aside: the next repair puts
// it back before anything else, or clears it once a whole file is there.
TEST_F(VerifyRepairTest, TheNextRepairTakesBackWhatAKilledOneLeftAside) {
  const struct {
    const char* name;
    const char* photo;
    bool gone_from_service;  // nothing to fetch: the old bytes are all there is
    bool whole_again;        // a fetch since put a whole file in its place
    int status;
  } cases[] = {
      {"fetched_again", "a.jpg", false, false, 0},
      {"gone_from_service", "c.jpg", true, false, 1},
      {"whole_already", "b.jpg", false, true, 0},
  };
  const fs::path leftovers = output_ / ".pixhoard";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path photo = output_ / kAlbum / c.photo;
    const std::string whole = read_file(photo);
    std::string damaged = whole;
    damaged[7] = static_cast<char>(damaged[7] ^ 0x10);
    write_text(leftovers / "repair-4000000-0", damaged);
    write_text(leftovers / "repair-4000000-0.from", (kAlbum / c.photo).string());
    if (!c.whole_again) fs::remove(photo);
    if (c.gone_from_service) fake_.set_account({"nick", {{"Trip", "Lisbon", "/Travel/Lisbon", {a_, b_}}}});

    const CliResult result = verify({"--repair"});
    EXPECT_EQ(result.status, c.status) << result.err << result.out;
    EXPECT_TRUE(read_file(photo) == (c.gone_from_service ? damaged : whole)) << "never less than before";
    EXPECT_FALSE(fs::exists(leftovers / "repair-4000000-0"));
    EXPECT_FALSE(fs::exists(leftovers / "repair-4000000-0.from"));
    publish();
  }
}

TEST_F(VerifyRepairTest, ANoteLeadingOutOfTheFolderIsNeverFollowed) {
  const fs::path leftovers = output_ / ".pixhoard";
  fake_.clear_requests();
  for (const char* place : {"../outside.jpg", "/tmp/pixhoard-absolute.jpg", "Travel/../../outside.jpg", ""}) {
    SCOPED_TRACE(place);
    write_text(leftovers / "repair-4000001-0", "old bytes");
    write_text(leftovers / "repair-4000001-0.from", place);
    const CliResult result = verify({"--repair"});
    EXPECT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_TRUE(read_file(leftovers / "repair-4000001-0") == "old bytes") << "kept where it is";
    EXPECT_FALSE(fs::exists(root_ / "outside.jpg"));
    EXPECT_FALSE(fs::exists("/tmp/pixhoard-absolute.jpg"));
  }
  EXPECT_TRUE(fake_.requests().empty()) << "a clean archive needs no sign-in to repair";
}

TEST_F(VerifyRepairTest, ARepairRefusedByAnotherRunMovesNothing) {
  const fs::path photo = output_ / kAlbum / "a.jpg";
  {
    std::fstream file(photo, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    file.put('\x7f');
  }
  const std::string damaged = read_file(photo);
  fs::remove(sidecar("b.jpg"));
  const ArchiveIndex other_run(output_.string(), ArchiveIndex::Access::Write);
  fake_.clear_requests();
  const CliResult refused = verify({"--repair"});
  EXPECT_EQ(refused.status, 5) << refused.err << refused.out;
  EXPECT_TRUE(has(refused.err, "Another Pixhoard run is using the output folder")) << refused.err;
  EXPECT_TRUE(has(refused.err, "Nothing was repaired.")) << refused.err;
  EXPECT_TRUE(read_file(photo) == damaged) << "left where it was";
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(VerifyRepairTest, ARepairStoppedByASignalLosesNothing) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    const char* path_prefix;  // the signal follows the fake's first request under it
    bool may_end_whole;       // the transfer under way may end before the runner stops
  } cases[] = {
      {"listing_the_album", "/api/v2/album/", false},
      {"fetching_the_file", "/files/", true},
  };
  const fs::path photo = output_ / kAlbum / "a.jpg";
  {
    std::fstream file(photo, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    file.put('\x7f');
  }
  const std::string damaged = read_file(photo);
  // Each reply is still on its way when the signal comes.
  fake_.set_reply_delay(300ms);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.clear_requests();
    CliProcess process({{"verify", "-o", output_.string(), "--repair"}, env()});
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (fake_.requests_to(c.path_prefix) == 0 && !process.wait(5ms) &&
           std::chrono::steady_clock::now() < limit) {
    }
    ASSERT_GE(fake_.requests_to(c.path_prefix), 1u) << process.err();
    process.send_signal(SIGINT);
    const std::optional<int> status = process.wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 130) << process.err() << process.out();
    const bool whole = c.may_end_whole && read_file(photo) == a_.data;
    EXPECT_TRUE(whole || read_file(photo) == damaged) << "never less than before";
    EXPECT_TRUE(has(process.out(), whole ? "\nrepaired: Travel/Lisbon/a.jpg" : "\nnot repaired: Travel/Lisbon/a.jpg"))
        << process.out();
    std::size_t aside = 0;
    for (const auto& entry : fs::recursive_directory_iterator(output_)) {
      aside += entry.path().filename().string().rfind("repair-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(aside, 0u);
  }
}

}  // namespace
}  // namespace pixhoard::cli_test
