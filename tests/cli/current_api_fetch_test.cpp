// pixhoard-cli albums and fetch on the current API with a stored sign-in:
// lists across pages, every kind of image, incremental runs and rate limits.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

using fake_v2::Image;
using fake_v2::image;

// The account: a travel album of every kind of image that is stored, an album
// of images that cannot be, and a plain one larger than a page.
fake_v2::Account account() {
  Image twin_b = image("Kb", "twin.jpg", "second twin");
  Image twin_a = image("Ka", "twin.jpg", "first twin");
  const Image hidden = fake_v2::private_image("Ks", "a(1) b.jpg", "private bytes");
  const Image movie = fake_v2::generated_video("Kg", "movie.mov", "largest video bytes");
  Image taken = image("Kt", "taken.jpg", image_bytes(1, 20'000));
  taken.date_time_original = "2019-05-03T14:22:10+02:00";

  const Image unarchived = fake_v2::unarchived_image("Kn", "unarchived.jpg");
  const Image bad_md5 = fake_v2::wrong_md5_image("Km", "bad.jpg", image_bytes(2, 9'000));

  return {"nick",
          {{"Trip", "Lisbon", "/Travel/Lisbon", {twin_b, hidden, movie, twin_a, taken}},
           {"Faults", "Faults", "/Faults", {unarchived, bad_md5}},
           {"Home", "home", "/home",
            {image("H1", "one.jpg", image_bytes(3, 3'000)),
             image("H2", "two.jpg", image_bytes(4, 1)),
             image("H3", "three.jpg", image_bytes(5, 70'000))}}}};
}

const char* const kTrip = "(Travel) Lisbon -Trip";
const char* const kFaults = "() Faults -Faults";
const char* const kHome = "() home -Home";
// Where their files go: the owner's folders, then the album's name.
const char* const kTripFolder = "Travel/Lisbon";
const char* const kFaultsFolder = "Faults";
const char* const kHomeFolder = "home";

// The line of a --json run that reports this image.
std::string json_line_of(const std::string& out, const std::string& image_id) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("\"image_id\":\"" + image_id + "\"") != std::string::npos) return line;
  }
  return {};
}

class FetchV2Test : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    fake_.set_account(account());
    // Pages of two, whatever a request asks for.
    fake_.set_page_size(2);
    sign_in_directly();
  }

  std::size_t requests_for(const std::string& path) const {
    std::size_t count = 0;
    for (const fake_v2::Request& request : fake_.requests()) count += request.path == path ? 1 : 0;
    return count;
  }
};

TEST_F(FetchV2Test, AlbumsListsEveryPageAndNeedsNoUserName) {
  // A user name the window saved is of no concern on the current API.
  fs::create_directories(config_folder());
  std::ofstream(config_folder() / "Settings.conf") << "[General]\nusername=someone@example.org\n";
  const CliResult result = run({"albums"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, std::string(kFaults) + "\n" + kHome + "\n" + kTrip + "\n");
  // Standard error says whose account the kept sign-in reads.
  EXPECT_EQ(result.err, "pixhoard-cli: Signed in as nick.\n");
  EXPECT_EQ(requests_for("/api/v2/user/nick!albums"), 2u);
  EXPECT_EQ(fake_.refused_signatures(), 0);
}

struct TransfersCase {
  const char* name;
  const char* transfers;
};

std::ostream& operator<<(std::ostream& out, const TransfersCase& row) { return out << row.name; }

class EveryKindTest : public FetchV2Test, public ::testing::WithParamInterface<TransfersCase> {};

TEST_P(EveryKindTest, StoresEachUnderAStableNameAndARerunTransfersNothing) {
  const CliResult first = fetch({"--album", "Trip", "--transfers", GetParam().transfers});
  ASSERT_EQ(first.status, 0) << first.err;
  const fs::path album = output_ / kTripFolder;
  const std::map<std::string, std::string> expected = {
      {"twin.jpg", "first twin"},       {"twin (Kb).jpg", "second twin"},
      {"a(1) b.jpg", "private bytes"},  {"movie.mp4", "largest video bytes"},
      {"taken.jpg", image_bytes(1, 20'000)}};
  for (const auto& [name, data] : expected) {
    EXPECT_TRUE(read_file(album / name) == data) << name;
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(album)) ++files;
  EXPECT_EQ(files, expected.size());
  struct stat status {};
  ASSERT_EQ(::stat((album / "taken.jpg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, 1556886130);
  EXPECT_NE(first.out.find("Stored 5, skipped 0, failed 0"), std::string::npos) << first.out;
  EXPECT_EQ(fake_.refused_signatures(), 0);

  fake_.clear_requests();
  const CliResult again = fetch({"--album", "Trip", "--transfers", GetParam().transfers});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
  EXPECT_NE(again.out.find("Stored 0, skipped 5, failed 0"), std::string::npos) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryKindTest,
                         ::testing::Values(TransfersCase{"one_at_a_time", "1"},
                                           TransfersCase{"eight_at_once", "8"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the owner wrote goes beside the photo, unless the command says otherwise;
// a later run adds the sidecar without fetching the photo again.
TEST_F(FetchV2Test, CaptionsGoIntoSidecarsUnlessTurnedOff) {
  fake_v2::Account captioned = account();
  captioned.albums[2].images[0].caption = "Caption, \"quoted\"";
  fake_.set_account(captioned);
  const fs::path album = output_ / kHomeFolder;

  const CliResult without = fetch({"--album", "Home", "--no-sidecars"});
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_TRUE(fs::exists(album / "one.jpg"));
  EXPECT_FALSE(fs::exists(album / "one.jpg.xmp"));

  fake_.clear_requests();
  // --full lists every album again, with or without sidecars missing.
  const CliResult with = fetch({"--album", "Home", "--full"});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
  EXPECT_NE(read_file(album / "one.jpg.xmp").find("Caption, \"quoted\""), std::string::npos)
      << read_file(album / "one.jpg.xmp");
  EXPECT_FALSE(fs::exists(album / "two.jpg.xmp"));
  EXPECT_TRUE(read_file(album / "one.jpg") == image_bytes(3, 3'000));
}

// An album last listed with --no-sidecars is listed once more by the next run
// that keeps them, and only once.
TEST_F(FetchV2Test, ARunWithSidecarsAfterOneWithoutListsTheAlbumOnceAndFetchesNoPhoto) {
  fake_v2::Account captioned = account();
  captioned.albums[2].images[0].caption = "Caption, \"quoted\"";
  fake_.set_account(captioned);
  const fs::path album = output_ / kHomeFolder;

  const CliResult without = fetch({"--album", "Home", "--no-sidecars"});
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_FALSE(fs::exists(album / "one.jpg.xmp"));

  fake_.clear_requests();
  const CliResult with = fetch({"--album", "Home"});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
  EXPECT_GT(fake_.requests_to("/api/v2/album/"), 0u) << "the album was not listed again";
  EXPECT_NE(read_file(album / "one.jpg.xmp").find("Caption, \"quoted\""), std::string::npos);
  EXPECT_TRUE(read_file(album / "one.jpg") == image_bytes(3, 3'000));

  fake_.clear_requests();
  const CliResult third = fetch({"--album", "Home"});
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(fake_.requests_to("/api/v2/album/"), 0u) << "listed again though nothing changed";
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
}

// A sidecar the user edited is theirs: a caption changed on the service is
// told of once on standard error, and later runs that list the album again
// say nothing more while neither side changes; the file is never touched.
TEST_F(FetchV2Test, AnEditedSidecarIsToldOfOnceAcrossRuns) {
  fake_v2::Account changing = account();
  fake_v2::Album& home = changing.albums[2];
  home.images[0].caption = "First caption";
  fake_.set_account(changing);
  const fs::path sidecar = output_ / kHomeFolder / "one.jpg.xmp";
  ASSERT_EQ(fetch({"--album", "Home"}).status, 0);
  const std::string edited = read_file(sidecar) + "<!-- mine -->\n";
  std::ofstream(sidecar, std::ios::binary | std::ios::trunc) << edited;

  struct Step {
    const char* what;
    const char* caption;
    bool told;
  };
  const Step steps[] = {
      {"the caption changed", "Second caption", true},
      {"the album changed, the caption did not", "Second caption", false},
      {"the caption changed again", "Third caption", true},
  };
  int stamp = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    home.images[0].caption = step.caption;
    // Listed again every time: the album list says it changed.
    home.last_updated = home.images_last_updated = "2025-01-0" + std::to_string(++stamp);
    fake_.set_account(changing);
    fake_.clear_requests();
    const CliResult result = fetch({"--album", "Home"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_GT(requests_for("/api/v2/album/Home!images"), 0u);
    EXPECT_EQ(result.err.find(sidecar.string()) != std::string::npos, step.told) << result.err;
    EXPECT_EQ(read_file(sidecar), edited);
    EXPECT_EQ(fake_.requests_to("/files/"), 0u);
  }
}

TEST_F(FetchV2Test, AnImageWithoutAUsableOriginalFailsWithItsReasonAndLeavesNothing) {
  const CliResult result = fetch({"--album", "Faults", "--json"});
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string unarchived = json_line_of(result.out, "Kn");
  EXPECT_NE(unarchived.find("\"outcome\":\"failed\""), std::string::npos) << result.out;
  EXPECT_NE(unarchived.find("no original file"), std::string::npos) << unarchived;
  // Named as the owner knows it: album and file name on the service.
  EXPECT_NE(unarchived.find("\"file\":\"Faults/unarchived.jpg\""), std::string::npos)
      << unarchived;
  const std::string bad = json_line_of(result.out, "Km");
  EXPECT_NE(bad.find("\"outcome\":\"failed\""), std::string::npos) << result.out;
  EXPECT_NE(bad.find("MD5"), std::string::npos) << bad;
  EXPECT_FALSE(fs::exists(output_ / kFaultsFolder / "unarchived.jpg"));
  EXPECT_FALSE(fs::exists(output_ / kFaultsFolder / "bad.jpg"));
  EXPECT_TRUE(part_files(output_).empty());

  const CliResult text = fetch({"--album", "Faults"});
  EXPECT_NE(text.out.find("  Faults/unarchived.jpg (Kn): "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  Faults/bad.jpg (Km): "), std::string::npos) << text.out;
}

struct ExistingCase {
  const char* name;
  std::string existing;    // the file three.jpg holds before the run
  bool overwrite;
  bool fetched;            // whether three.jpg is transferred again
};

std::ostream& operator<<(std::ostream& out, const ExistingCase& row) { return out << row.name; }

class ExistingFileTest : public FetchV2Test, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingFileTest, IsKeptOnlyWhenItHasTheListedSizeAndNoOverwrite) {
  const ExistingCase& row = GetParam();
  const fs::path folder = output_ / kHomeFolder;
  fs::create_directories(folder);
  std::ofstream(folder / "three.jpg", std::ios::binary) << row.existing;
  std::vector<std::string> args = {"--album", "Home"};
  if (row.overwrite) args.push_back("--overwrite");
  const CliResult result = fetch(args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(requests_for("/files/Home/H3/three.jpg"), row.fetched ? 1u : 0u);
  const std::string expected = row.fetched ? image_bytes(5, 70'000) : row.existing;
  EXPECT_TRUE(read_file(folder / "three.jpg") == expected);
  EXPECT_TRUE(read_file(folder / "one.jpg") == image_bytes(3, 3'000));
  // The album's list spans two pages.
  EXPECT_EQ(requests_for("/api/v2/album/Home!images"), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingFileTest,
    // A file of the listed size is kept only when its checksum is the listed one too.
    ::testing::Values(ExistingCase{"same_bytes_skipped", image_bytes(5, 70'000), false, false},
                      ExistingCase{"same_size_other_bytes_fetched_again", std::string(70'000, 'x'),
                                   false, true},
                      ExistingCase{"other_size_fetched_again", "a broken copy", false, true},
                      ExistingCase{"overwrite_fetches_all", std::string(70'000, 'x'), true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RateLimitCase {
  const char* name;
  std::vector<std::string> args;
  const char* limited_path;  // the first request here answers 429
  std::size_t requests;      // there in all: the refused one, then every page
};

std::ostream& operator<<(std::ostream& out, const RateLimitCase& row) { return out << row.name; }

class RateLimitTest : public FetchV2Test, public ::testing::WithParamInterface<RateLimitCase> {};

TEST_P(RateLimitTest, WaitsAsAskedSaysSoAndGoesOn) {
  const RateLimitCase& row = GetParam();
  fake_.fail_next(row.limited_path,
                  {429, "application/json", "{\"Code\":429,\"Message\":\"Too many requests\"}",
                   {{"Retry-After", "1"}}});
  std::vector<std::string> args = row.args;
  if (args.front() == "fetch") args.insert(args.begin() + 1, {"-o", output_.string()});
  const CliResult result = run(args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("waiting 1 second"), std::string::npos) << result.err;
  EXPECT_EQ(requests_for(row.limited_path), row.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RateLimitTest,
    ::testing::Values(RateLimitCase{"album_list", {"albums"}, "/api/v2/user/nick!albums", 3},
                      RateLimitCase{"image_list", {"fetch", "--album", "Home"},
                                    "/api/v2/album/Home!images", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchV2Test, CtrlCEndsARateLimitWaitAtOnce) {
  using namespace std::chrono_literals;
  fake_.fail_next("/api/v2/user/nick!albums",
                  {429, "application/json", "{\"Code\":429,\"Message\":\"Too many requests\"}",
                   {{"Retry-After", "60"}}});
  CliProcess process({{"albums"}, env()});
  ASSERT_TRUE(process.wait_for_error("waiting 60 seconds", 30s)) << process.err();
  process.send_signal(SIGINT);
  // As soon as a signal mid-transfer ends a run, not when the wait would end.
  const std::optional<int> status = process.wait(2s);
  ASSERT_TRUE(status.has_value()) << "still running 2 s after the signal";
  EXPECT_EQ(*status, 130) << process.err();
  process.drain();
  EXPECT_EQ(process.out(), "");
  EXPECT_EQ(requests_for("/api/v2/user/nick!albums"), 1u);
}

}  // namespace
}  // namespace pixhoard::cli_test
