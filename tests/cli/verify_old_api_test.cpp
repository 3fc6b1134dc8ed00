// verify --repair on the 1.1.1 API: the files fetched again through the
// archive keep the old folders and are recorded, so verify is clean after.

#include <fstream>

#include "archive/archive_index.h"
#include "cli_fixture.h"

namespace pixhoard::cli_test {
namespace {

using VerifyOldApiTest = CliTest;

TEST_F(VerifyOldApiTest, RepairFetchesTheBadFilesAgainInTheOldFolders) {
  const CliResult fetched = fetch({"--all"});
  ASSERT_EQ(fetched.status, 0) << fetched.err;
  const fs::path album = output_ / "(Travel) Lisbon -7";
  ASSERT_TRUE(fs::exists(album / "702-O.jpg"));
  {
    std::fstream file(album / "702-O.jpg", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(5'000);
    file.put(static_cast<char>(image("7", "702").data[5'000] ^ 0x01));
  }
  fs::remove(album / "701-O.jpg");
  const std::vector<std::string> verify = {"verify", "-u", kEmail, "-o", output_.string()};
  const CliResult found = run(verify);
  EXPECT_EQ(found.status, 1) << found.err << found.out;
  EXPECT_NE(found.out.find("1 missing, 1 damaged."), std::string::npos) << found.out;

  std::vector<std::string> repair = verify;
  repair.push_back("--repair");
  const CliResult repaired = run(repair);
  EXPECT_EQ(repaired.status, 0) << repaired.err << repaired.out;
  EXPECT_NE(repaired.out.find("repaired: (Travel) Lisbon -7/701-O.jpg"), std::string::npos) << repaired.out;
  EXPECT_NE(repaired.out.find("repaired: (Travel) Lisbon -7/702-O.jpg"), std::string::npos) << repaired.out;
  EXPECT_TRUE(read_file(album / "701-O.jpg") == image("7", "701").data);
  EXPECT_TRUE(read_file(album / "702-O.jpg") == image("7", "702").data);
  EXPECT_TRUE(part_files(output_).empty());
  const CliResult after = run(verify);
  EXPECT_EQ(after.status, 0) << after.out;
}

}  // namespace
}  // namespace pixhoard::cli_test
