// pixhoard-cli status and verify [--repair] on an archive the current API's
// fetch made: what the index says, and every file held to its record.

#include <QCryptographicHash>

#include <fstream>

#include "archive/archive_index.h"
#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

using fake_v2::image;

// The sizes 40000 + 5000 + 70000 give the 115000 bytes that verify reports.
const std::map<std::string, std::string> kFiles = {
    {"a.jpg", image_bytes(11, 40'000)}, {"b.jpg", image_bytes(12, 5'000)}, {"c.jpg", image_bytes(13, 70'000)}};
const fs::path kAlbum = "Travel/Lisbon";

std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

class ArchiveCommandsTest : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    // One album with three images whose contents are the kFiles bytes, so what fetch stores
    // matches the records written below.
    fake_.set_account({"nick",
                       {{"Trip", "Lisbon", "/Travel/Lisbon",
                         {image("Ka", "a.jpg", kFiles.at("a.jpg")), image("Kb", "b.jpg", kFiles.at("b.jpg")),
                          image("Kc", "c.jpg", kFiles.at("c.jpg"))}}}});
    sign_in_directly();
    const CliResult fetched = fetch({"--all"});
    ASSERT_EQ(fetched.status, 0) << fetched.err;
    // The records a run keeps of what it stored.
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Write);
    index.set_account({"v2", "nick"});
    IndexedAlbum album;
    album.key = "Trip";
    album.name = "Lisbon";
    album.service_path = "Travel";
    album.local_path = kAlbum.string();
    index.put_album(album);
    for (const auto& [name, data] : kFiles) {
      IndexedImage record;
      record.album_key = "Trip";
      // "K" plus the first letter gives Ka, Kb and Kc, the image keys served above.
      record.key = "K" + name.substr(0, 1);
      record.service_name = name;
      record.local_path = (kAlbum / name).string();
      record.size = static_cast<std::int64_t>(data.size());
      record.md5 = md5_hex(data);
      record.first_stored = record.last_seen = 1'700'000'000;
      index.put_image(record);
    }
  }

  CliResult in_output(const std::string& command, std::vector<std::string> args = {}) const {
    // The result is "<command> -o <output> <args...>".
    args.insert(args.begin(), {command, "-o", output_.string()});
    return run(args);
  }

  void flip_one_byte(const fs::path& path) const {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 1234 is rewritten as the expected byte with bit 0x20 toggled. The size stays the same,
    // so only the MD5 check can notice. Toggling is relative to kFiles, so a second call writes
    // the same damaged byte and does not restore the file.
    file.seekp(1234);
    file.put(static_cast<char>(kFiles.at(path.filename().string())[1234] ^ 0x20));
  }
};

TEST_F(ArchiveCommandsTest, VerifyFindsAFlippedByteAndAMissingFileByPath) {
  const CliResult clean = in_output("verify");
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out, "Verified 3 files, 115000 bytes: 0 missing, 0 damaged.\n");

  flip_one_byte(output_ / kAlbum / "a.jpg");
  fs::remove(output_ / kAlbum / "c.jpg");
  // After the clean run, one file is damaged and one removed. The output must name both paths and
  // leave out the intact b.jpg.
  const CliResult found = in_output("verify");
  EXPECT_EQ(found.status, 1) << found.err;
  EXPECT_NE(found.out.find("damaged: Travel/Lisbon/a.jpg (its MD5 checksum"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("missing: Travel/Lisbon/c.jpg ("), std::string::npos) << found.out;
  EXPECT_EQ(found.out.find("b.jpg"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("1 missing, 1 damaged"), std::string::npos) << found.out;

  const CliResult json = in_output("verify", {"--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find(R"({"path":"Travel/Lisbon/a.jpg","result":"damaged",)"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"("summary":"problems","files":3,"bytes":115000,"missing":1,"damaged":1,"sidecars":0,)"),
            std::string::npos)
      << json.out;
  // The three transfers are from the fetch in SetUp, so verify itself added none.
  EXPECT_EQ(fake_.requests_to("/files/"), 3u) << "verify alone asks the service nothing";
}

TEST_F(ArchiveCommandsTest, RepairFetchesTheBadFilesAgainAndVerifiesThem) {
  flip_one_byte(output_ / kAlbum / "a.jpg");
  fs::remove(output_ / kAlbum / "c.jpg");
  // Clearing the log leaves only repair's transfers: one for each of the two bad files.
  fake_.clear_requests();
  const CliResult repaired = in_output("verify", {"--repair"});
  EXPECT_EQ(repaired.status, 0) << repaired.err << repaired.out;
  EXPECT_NE(repaired.out.find("repaired: Travel/Lisbon/a.jpg (whole again)\n"), std::string::npos) << repaired.out;
  EXPECT_NE(repaired.out.find("repaired: Travel/Lisbon/c.jpg"), std::string::npos) << repaired.out;
  EXPECT_EQ(fake_.requests_to("/files/"), 2u) << "the whole file is not fetched again";
  for (const auto& [name, data] : kFiles) EXPECT_TRUE(read_file(output_ / kAlbum / name) == data) << name;
  // Counts any "repair-" names left anywhere in the archive. A finished repair must leave none,
  // and no part files either.
  std::size_t aside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(output_)) {
    aside += entry.path().filename().string().rfind("repair-", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(aside, 0u);
  EXPECT_TRUE(part_files(output_).empty());
  EXPECT_EQ(in_output("verify").status, 0);
}

TEST_F(ArchiveCommandsTest, ARepairThatCannotFetchKeepsTheDamagedBytes) {
  flip_one_byte(output_ / kAlbum / "a.jpg");
  const std::string damaged = read_file(output_ / kAlbum / "a.jpg");
  // The next /files/ request gets a 500, so the repair fails and a.jpg must keep its damaged
  // bytes.
  fake_.fail_next("/files/", {500, "text/plain", "down", {}});
  const CliResult result = in_output("verify", {"--repair"});
  EXPECT_EQ(result.status, 1) << result.err << result.out;
  EXPECT_NE(result.out.find("not repaired: Travel/Lisbon/a.jpg"), std::string::npos) << result.out;
  EXPECT_TRUE(read_file(output_ / kAlbum / "a.jpg") == damaged) << "never less than before";
}

TEST_F(ArchiveCommandsTest, StatusTellsTheLastRunItsFailuresAndFilesGone) {
  {
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Write);
    RunRecord run;
    // ended is 42 s after started, which gives 10:13:20 and 10:14:02. The listing at +10 s gives
    // the 10:13:30 gone time.
    run.id = index.begin_run(1'781'000'000, false);
    run.started = 1'781'000'000;
    run.ended = 1'781'000'042;
    run.outcome = RunOutcome::Finished;
    run.stored = 2;
    run.skipped = 1;
    run.failed = 1;
    run.bytes = 45'000;
    index.end_run(run);
    index.add_failure(run.id, {"Trip", "Kx", "Travel/Lisbon/x.jpg", "The file arrived with 3 bytes"});
    // The listing names only Ka and Kc, so Kb (b.jpg) is reported as gone from the service.
    index.record_listing("Trip", {"Ka", "Kc"}, 1'781'000'010);
  }
  const CliResult status = in_output("status");
  EXPECT_EQ(status.status, 0) << status.err;
  for (const char* text :
       {"Account: nick (API v2)\n", "Last run: started 2026-06-09 10:13:20 UTC, finished at 2026-06-09 10:14:02 UTC\n",
        "  stored 2, skipped 1, failed 1, 45000 bytes\n", "  Travel/Lisbon/x.jpg: The file arrived with 3 bytes\n",
        "Gone from the service, kept here (1):\n  Travel/Lisbon/b.jpg (gone since 2026-06-09 10:13:30 UTC)\n"}) {
    EXPECT_NE(status.out.find(text), std::string::npos) << text << "\n---\n" << status.out;
  }
  const CliResult json = in_output("status", {"--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find(R"({"last_run":"finished","started":1781000000,"ended":1781000042,)"), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find(R"({"gone":"Travel/Lisbon/b.jpg","album":"Trip","image_id":"Kb","since":1781000010})"),
            std::string::npos)
      << json.out;
}

// No archive is no usage error: a script checking a backup on a disk that is
// not mounted must fail with the archive's own status (index_states_test.cpp
// has every state of the index).
TEST_F(ArchiveCommandsTest, AFolderWithoutAnIndexHoldsNoArchive) {
  fs::create_directories(root_ / "empty");
  for (const char* command : {"status", "verify"}) {
    const CliResult result = run({command, "-o", (root_ / "empty").string()});
    // A missing archive gives status 4 with no hint to --help. --repair on status, or on fetch, is
    // a usage error with status 2.
    EXPECT_EQ(result.status, 4) << command;
    EXPECT_NE(result.err.find("There is no archive in"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("--help"), std::string::npos) << result.err;
  }
  EXPECT_EQ(run({"status", "--repair", "-o", output_.string()}).status, 2);
  EXPECT_EQ(run({"fetch", "--all", "--repair", "-o", output_.string()}).status, 2);
}

}  // namespace
}  // namespace pixhoard::cli_test
