// An archive whose albums were last listed without sidecars (`--no-sidecars`,
// or a Pixhoard from before them) gets them on the next run that keeps them:
// each such album is listed once more, no photo is fetched again, and the run
// after that is incremental again.

#include <QCryptographicHash>
#include <map>
#include <memory>

#include "archive_fixture.h"

namespace archive_test {
namespace {

using pixhoard::ArchiveIndex;
using pixhoard::fake_v2::Account;
using pixhoard::fake_v2::Album;
using pixhoard::fake_v2::Image;

std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

Image titled(const char* key, const char* name, const char* data, const char* title) {
  Image image = pixhoard::fake_v2::image(key, name, data);
  image.title = title;
  return image;
}

class SidecarCatchUpTest : public ArchiveFixture {
 protected:
  SidecarCatchUpTest() { serve(); }

  void serve() {
    fake_.set_account(Account{
        "nick",
        {Album{"AlA", "Paris", "/Travel/Paris",
               {titled("K1", "one.jpg", "first photo", "Eiffel, \"at night\""),
                image("K2", "two.jpg", "second photo bytes")}},
         Album{"AlB", "Home", "/Home", {titled("K3", "three.jpg", "third", "Garden")}}}});
  }

  // Runs once with sidecars on or off; the fake's requests then count from
  // after the album list.
  pixhoard::JobSummary run_with(bool sidecars, bool full = false) {
    sidecars_ = sidecars;
    last_ = std::make_unique<Reports>();
    const pixhoard::JobSummary summary = run(*last_, full);
    EXPECT_EQ(summary.failed, 0u);
    EXPECT_TRUE(last_->problems.empty()) << testing::PrintToString(last_->problems);
    return summary;
  }

  std::unique_ptr<Reports> last_;  // the last run's reports

  std::string path_of(const std::string& local) const { return folder_ + "/" + local; }

  std::vector<std::string> request_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : fake_.requests()) paths.push_back(request.path);
    return paths;
  }
};

TEST_F(SidecarCatchUpTest, ARunWithSidecarsAfterOneWithoutWritesThemWithoutFetchingAPhoto) {
  EXPECT_EQ(run_with(false).stored, 3u);
  EXPECT_FALSE(fs::exists(path_of("Travel/Paris/one.jpg.xmp")));
  EXPECT_FALSE(fs::exists(path_of("Home/three.jpg.xmp")));
  {
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    ASSERT_TRUE(index.album("AlA"));
    EXPECT_TRUE(index.album("AlA")->listed_at);
    EXPECT_FALSE(index.album("AlA")->sidecars_written);
  }

  const pixhoard::JobSummary caught_up = run_with(true);
  EXPECT_EQ(image_lists(), 2u) << "each album last listed without sidecars is listed again";
  EXPECT_EQ(files(), 0u) << "a photo was fetched again";
  EXPECT_EQ(caught_up.skipped, 3u);
  // Listed for its sidecars, an album is gone through image by image.
  EXPECT_TRUE(last_->unchanged.empty());
  EXPECT_EQ(last_->by_id.size(), 3u);
  const std::string one = read_file(path_of("Travel/Paris/one.jpg.xmp"));
  EXPECT_NE(one.find("Eiffel, \"at night\""), std::string::npos) << one;
  EXPECT_NE(read_file(path_of("Home/three.jpg.xmp")).find("Garden"), std::string::npos);
  EXPECT_FALSE(fs::exists(path_of("Travel/Paris/two.jpg.xmp")));
  EXPECT_EQ(md5_hex(read_file(path_of("Travel/Paris/one.jpg"))), md5_hex("first photo"));
  {
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    EXPECT_TRUE(index.album("AlA")->sidecars_written);
    EXPECT_TRUE(index.album("AlB")->sidecars_written);
    EXPECT_TRUE(index.sidecar("Travel/Paris/one.jpg.xmp"));
  }

  const pixhoard::JobSummary third = run_with(true);
  EXPECT_EQ(request_paths(), std::vector<std::string>{})
      << "beyond the album list and the node tree";
  EXPECT_EQ(third.skipped, 3u);
  EXPECT_EQ(last_->unchanged, (std::map<std::string, std::size_t>{{"AlA", 2}, {"AlB", 1}}));
  EXPECT_TRUE(last_->by_id.empty());
}

// Whether the last run lists the albums again, after runs with and without sidecars.
TEST_F(SidecarCatchUpTest, AnAlbumIsListedForItsSidecarsOnlyWhenItsLastListingLackedThem) {
  struct Run {
    bool sidecars;
    bool full;
  };
  struct Case {
    const char* what;
    std::vector<Run> before;
    bool sidecars;      // the last run's
    std::size_t lists;  // image lists the last run asks for
  };
  const Case cases[] = {
      {"after a run without", {{false, false}}, true, 2},
      {"after a run with", {{true, false}}, true, 0},
      {"after one without that listed nothing", {{true, false}, {false, false}}, true, 0},
      {"after a full run without", {{true, false}, {false, true}}, true, 2},
      {"without sidecars, after a run without", {{false, false}}, false, 0},
      {"without sidecars, after a run with", {{true, false}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    for (const Run& before : c.before) run_with(before.sidecars, before.full);
    run_with(c.sidecars);
    EXPECT_EQ(image_lists(), c.lists);
    EXPECT_EQ(files(), 0u);
    EXPECT_EQ(fs::exists(path_of("Home/three.jpg.xmp")),
              c.sidecars || c.before.front().sidecars);
  }
}

// Whether the service moves an album's LastUpdated or ImagesLastUpdated when a
// caption changes is not known: a change the album list shows reaches the
// sidecar by itself, and --full brings it in when the list shows none.
TEST_F(SidecarCatchUpTest, ACaptionChangeReachesTheSidecarWhenTheListSaysSoOrWithFull) {
  struct Case {
    const char* what;
    const char* images_last_updated;  // the album list's after the change
    bool full;
  };
  const Case cases[] = {
      {"ImagesLastUpdated moved", "2025-02-02T10:00:00+00:00", false},
      {"LastUpdated as it was, --full", "2024-01-01T00:00:00+00:00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    serve();
    run_with(true);
    Account changed{"nick",
                    {Album{"AlA", "Paris", "/Travel/Paris",
                           {titled("K1", "one.jpg", "first photo", "Retitled on the service"),
                            image("K2", "two.jpg", "second photo bytes")}},
                     Album{"AlB", "Home", "/Home", {titled("K3", "three.jpg", "third", "Garden")}}}};
    changed.albums[0].images_last_updated = c.images_last_updated;
    fake_.set_account(changed);
    run_with(true, c.full);
    EXPECT_EQ(files(), 0u);
    EXPECT_NE(read_file(path_of("Travel/Paris/one.jpg.xmp")).find("Retitled on the service"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace archive_test
