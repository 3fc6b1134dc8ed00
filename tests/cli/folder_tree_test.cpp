// pixhoard-cli fetch on the current API lays the archive out as the owner's
// folder tree: folders named as the owner names them, albums that would share
// a folder told apart by key, hostile and over-long names made safe.

#include <set>

#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

using fake_v2::image;

class FolderTreeTest : public CurrentApiTest {};

TEST_F(FolderTreeTest, FetchMirrorsTheOwnersFolders) {
  const std::string long_name = std::string(300, 'L') + ".jpg";
  fake_.set_account({"nick",
                     {{"Kz", "Paris", "/Travel/France/Paris", {image("P2", "b.jpg", "later paris")}},
                      {"Ka", "Paris", "/Travel/France/Paris-1", {image("P1", "a.jpg", "first paris")}},
                      {"Kh", "evil\nalbum.", "/Hostile/evil", {image("E1", "x\ty.jpg", "tabbed")}},
                      {"Kl", "Long", "/Long", {image("L1", long_name, "long bytes")}}},
                     {{"/Travel", "Travel & Trips"}, {"/Hostile", "../.."}}});
  sign_in_directly();
  const CliResult result = fetch({"--all"});
  ASSERT_EQ(result.status, 0) << result.err << result.out;

  const std::string shortened = std::string(255 - 5 - 4, 'L') + " (L1).jpg";
  const std::map<fs::path, std::string> expected = {
      {"Travel & Trips/France/Paris/a.jpg", "first paris"},
      {"Travel & Trips/France/Paris (Kz)/b.jpg", "later paris"},
      {".._/evil_album/x_y.jpg", "tabbed"},
      {"Long/" + shortened, "long bytes"},
  };
  std::map<fs::path, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(output_)) {
    const fs::path local = fs::relative(entry.path(), output_);
    // The archive's own folder is not the owner's.
    if (entry.is_regular_file() && *local.begin() != ".pixhoard") found[local] = read_file(entry.path());
  }
  EXPECT_EQ(found, expected);
  std::set<std::string> beside;
  for (const auto& entry : fs::directory_iterator(root_)) beside.insert(entry.path().filename().string());
  EXPECT_EQ(beside, (std::set<std::string>{"home", "out"})) << "nothing outside the output folder";
  EXPECT_TRUE(part_files(output_).empty());
}

}  // namespace
}  // namespace pixhoard::cli_test
