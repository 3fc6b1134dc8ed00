// pixhoard-cli fetch and the output folder's archive index on the current API:
// a rerun asks only for the album list, --full lists again, a dry run leaves
// no index, and a second run on a folder in use is refused before it asks
// the service anything.

#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>

#include "archive/archive_index.h"
#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

using fake_v2::image;

class ArchiveFetchTest : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    fake_.set_account({"nick",
                       {{"Home", "home", "/home",
                         {image("H1", "one.jpg", "first"), image("H2", "two.jpg", "second"),
                          image("H3", "three.jpg", "third")}},
                        {"Trip", "Lisbon", "/Travel/Lisbon", {image("T1", "tram.jpg", "tram")}}}});
    fake_.set_page_size(2);
    sign_in_directly();
  }
};

TEST_F(ArchiveFetchTest, ARerunAsksOnlyForTheAlbumListAndFullListsEveryAlbum) {
  const CliResult first = fetch({"--all"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(ArchiveIndex::exists(output_.string()));

  fake_.clear_requests();
  const CliResult again = fetch({"--all"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("Stored 0, skipped 4, failed 0"), std::string::npos) << again.out;
  for (const fake_v2::Request& request : fake_.requests()) {
    // The album list and the folder tree that places its albums, nothing more.
    EXPECT_TRUE(request.path == "/api/v2!authuser" || request.path == "/api/v2/user/nick!albums" ||
                request.path.rfind("/api/v2/node/", 0) == 0)
        << request.path;
  }

  fake_.clear_requests();
  const CliResult full = fetch({"--all", "--full"});
  EXPECT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(fake_.requests_to("/api/v2/album/"), 3u);  // two pages of Home, one of Trip
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
}

// An unchanged album is one line, or one JSON object, for all its files; an
// album with a file deleted by hand is gone through image by image and the
// file fetched again.
TEST_F(ArchiveFetchTest, AnUnchangedAlbumIsReportedOnceAsAWhole) {
  ASSERT_EQ(fetch({"--all"}).status, 0);
  const fs::path tram = output_ / "Travel" / "Lisbon" / "tram.jpg";
  ASSERT_TRUE(fs::exists(tram));
  fs::remove(tram);

  fake_.clear_requests();
  const CliResult json = fetch({"--all", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::map<std::string, QJsonObject> albums;
  std::vector<std::string> image_albums;
  std::istringstream lines(json.out);
  for (std::string line; std::getline(lines, line);) {
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    const std::string type = object.value(QStringLiteral("type")).toString().toStdString();
    const std::string album = object.value(QStringLiteral("album_id")).toString().toStdString();
    if (type == "album") albums[album] = object;
    if (type == "image") image_albums.push_back(album);
  }
  ASSERT_EQ(albums.size(), 2u) << json.out;
  const QJsonObject& home = albums["Home"];
  EXPECT_TRUE(home.value(QStringLiteral("unchanged")).toBool()) << json.out;
  EXPECT_EQ(home.value(QStringLiteral("images")).toInteger(), 3);
  EXPECT_EQ(home.value(QStringLiteral("skipped")).toInteger(), 3);
  EXPECT_EQ(home.value(QStringLiteral("stored")).toInteger(), 0);
  const QJsonObject& trip = albums["Trip"];
  EXPECT_FALSE(trip.value(QStringLiteral("unchanged")).toBool());
  EXPECT_EQ(trip.value(QStringLiteral("stored")).toInteger(), 1);
  EXPECT_EQ(image_albums, std::vector<std::string>{"Trip"}) << "only the file fetched again";
  EXPECT_EQ(fake_.requests_to("/api/v2/album/Home"), 0u);
  EXPECT_EQ(fake_.requests_to("/files/"), 1u);
  EXPECT_EQ(fs::file_size(tram), 4u);
  {
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Read);
    EXPECT_EQ(index.image("Trip", "T1")->size, 4);
    EXPECT_EQ(index.last_run()->skipped, 3);
    EXPECT_EQ(index.last_run()->stored, 1);
  }

  const CliResult lines_out = fetch({"--all"});
  ASSERT_EQ(lines_out.status, 0) << lines_out.err;
  EXPECT_NE(lines_out.out.find(": 3 files unchanged\n"), std::string::npos) << lines_out.out;
  EXPECT_NE(lines_out.out.find(": 1 file unchanged\n"), std::string::npos) << lines_out.out;
  EXPECT_NE(lines_out.out.find("Stored 0, skipped 4, failed 0"), std::string::npos) << lines_out.out;
}

TEST_F(ArchiveFetchTest, ASecondRunOnTheFolderIsRefusedBeforeAnyRequest) {
  ArchiveIndex first_run(output_.string(), ArchiveIndex::Access::Write);
  fake_.clear_requests();
  const CliResult second = fetch({"--all"});
  EXPECT_EQ(second.status, 5);
  EXPECT_NE(second.err.find("Another Pixhoard run is using the output folder"), std::string::npos)
      << second.err;
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_FALSE(fs::exists(output_ / "() home -Home"));
}

TEST_F(ArchiveFetchTest, ADryRunLeavesNoIndex) {
  const CliResult dry = fetch({"--all", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_FALSE(fs::exists(output_ / ".pixhoard"));
}

TEST_F(ArchiveFetchTest, FullIsForFetchOnly) {
  const CliResult albums = run({"albums", "--full"});
  EXPECT_EQ(albums.status, 2);
  EXPECT_NE(albums.err.find("--full applies to fetch only"), std::string::npos) << albums.err;
}

}  // namespace
}  // namespace pixhoard::cli_test
