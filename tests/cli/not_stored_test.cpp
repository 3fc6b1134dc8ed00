// pixhoard-cli status after runs that left photos behind: a photo the service
// has and no run could store is counted, across later runs and a repair,
// until a run stores it or the service no longer has it.

#include <fstream>

#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

using fake_v2::image;

const std::string kGood = image_bytes(21, 30'000);
const std::string kBad = image_bytes(22, 8'000);

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class NotStoredTest : public CurrentApiTest {
 protected:
  // The album as the service holds it: a.jpg, and b.jpg whose MD5 is named
  // wrong (every download of it fails) or right, or b.jpg gone.
  enum class B { Failing, Whole, Gone };
  void serve(B b) {
    std::vector<fake_v2::Image> images = {image("Ka", "a.jpg", kGood)};
    if (b == B::Failing) images.push_back(fake_v2::wrong_md5_image("Kb", "b.jpg", kBad));
    if (b == B::Whole) images.push_back(image("Kb", "b.jpg", kBad));
    fake_.set_account({"nick", {{"Trip", "Lisbon", "/Travel/Lisbon", images}}});
  }
  CliResult status(bool json = false) const {
    std::vector<std::string> args = {"status", "-o", output_.string()};
    if (json) args.push_back("--json");
    return run(args);
  }
};

// The photo that never came is still counted after a repair brought the
// stored files back.
TEST_F(NotStoredTest, AfterARepairStatusStillCountsAPhotoNeverStored) {
  serve(B::Failing);
  sign_in_directly();
  const CliResult fetched = fetch({"--all"});
  EXPECT_EQ(fetched.status, 1) << fetched.err << fetched.out;
  fs::remove(output_ / "Travel/Lisbon/a.jpg");
  const CliResult repaired = run({"verify", "--repair", "-o", output_.string()});
  EXPECT_EQ(repaired.status, 0) << repaired.err << repaired.out;
  ASSERT_TRUE(fs::exists(output_ / "Travel/Lisbon/a.jpg"));

  const CliResult text = status();
  EXPECT_EQ(text.status, 0) << text.err;
  for (const char* part : {"Backup: not complete: photos on the service not stored: 1 (they failed to download)",
                           "Not stored yet, failed in this run or an earlier one (1):\n  Travel/Lisbon/b.jpg: "}) {
    EXPECT_TRUE(has(text.out, part)) << part << "\n---\n" << text.out;
  }
  const CliResult json = status(true);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(has(json.out, R"("photos_not_stored":1,"albums_not_listed":0)")) << json.out;
  EXPECT_TRUE(has(json.out, R"({"not_stored":"Trip","image_id":"Kb","file":"Travel/Lisbon/b.jpg","reason":)"))
      << json.out;
}

// Counted until a run stores it, or a complete listing no longer has it.
TEST_F(NotStoredTest, APhotoNotStoredIsCountedUntilStoredOrGone) {
  const struct {
    const char* name;
    B then;
  } cases[] = {{"stored by the next run", B::Whole}, {"gone from the service", B::Gone}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    output_ = root_ / ("out-" + std::to_string(n++));
    fs::create_directories(output_);
    serve(B::Failing);
    sign_in_directly();
    EXPECT_EQ(fetch({"--all"}).status, 1);
    EXPECT_TRUE(has(status().out, "photos on the service not stored: 1")) << status().out;
    serve(c.then);
    const CliResult again = fetch({"--all"});
    EXPECT_EQ(again.status, 0) << again.err << again.out;
    const CliResult after = status();
    EXPECT_TRUE(has(after.out, "Backup: complete, every photo listed is stored\n")) << after.out;
    EXPECT_FALSE(has(after.out, "Not stored yet")) << after.out;
    EXPECT_TRUE(has(status(true).out, R"("photos_not_stored":0,)")) << status(true).out;
  }
}

}  // namespace
}  // namespace pixhoard::cli_test
