// Albums fetched from the fake service with sidecars kept in the archive
// index: what the owner wrote reaches a sidecar that exiftool reads, a change
// on the service rewrites it without fetching the photo, and a sidecar the
// user edited survives.

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "archive/archive_index.h"
#include "archive/index_sidecar_ledger.h"
#include "download/download_runner.h"
#include "service/v2/v2_image_source.h"
#include "support/exiftool_reader.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

namespace fs = std::filesystem;
using fake_v2::Image;
using test_support::exiftool_tags;
using test_support::tag_list;

// Whole file as raw bytes. A missing file reads as an empty string.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Photo bytes are compared by MD5, so a mismatch prints two short hashes instead of whole files.
std::string md5_hex(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// Collects folder-problem texts and the reasons of failed images, both under one mutex. Notices
// about edited sidecars arrive as folder problems.
class Notices : public DownloadObserver {
 public:
  void folder_problem(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    texts.push_back(text);
  }
  void image_done(const ImageReport& report) override {
    const std::lock_guard lock(mutex_);
    if (report.outcome == ImageOutcome::Failed) failures.push_back(report.reason);
  }
  std::vector<std::string> texts;
  std::vector<std::string> failures;

 private:
  std::mutex mutex_;
};

class V2SidecarTest : public V2Fixture {
 protected:
  V2SidecarTest() {
    // described_ carries text that needs care in XMP: a comma and quotes in the title, a line
    // break and non-Latin script in the caption, a keyword that contains a comma, and a negative
    // altitude. plain_ carries no metadata.
    described_ = image("Kd", "described.jpg", "described photo bytes");
    described_.title = "Harbour, \"at dawn\"";
    described_.caption = "First line\nSecond line — 港の朝";
    described_.keywords = {"harbour", "boats, small", "Ελλάδα"};
    described_.latitude = -33.856784;
    described_.longitude = -151.215297;
    // A negative altitude is expected to come out as GPSAltitudeRef 1 in the sidecar, which is how
    // EXIF marks a height below sea level.
    described_.altitude = -4;
    plain_ = image("Kp", "plain.jpg", "plain photo bytes");
    // The fake is served before the folder is set up. serve() uses only the image members set just
    // above.
    serve();
    folder_ = fs::temp_directory_path() / ("pixhoard-v2-sidecar-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~V2SidecarTest() override { fs::remove_all(folder_); }

  // Replaces the account with the current described_ and plain_. A test edits those members and
  // calls serve again so that the next run sees the change on the service.
  void serve() { fake_.set_account({"nick", {{"Al1", "Harbour", "/Harbour", {described_, plain_}}}}); }

  JobSummary run(Notices& notices, bool sidecars = true) {
    V2Api api = signed_in_api();
    V2ImageSource source(api);
    // The archive index lives in the output folder and is opened for writing on every run. The
    // sidecar ledger's record carries over between runs through that folder, not through this
    // object.
    ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Write);
    IndexSidecarLedger ledger(index);
    DownloadRunner runner(client_, source, notices);
    DownloadJob job;
    // Only the key and a label are given, with no name or folders, so files land in "() Harbour
    // -Al1", which photo() relies on.
    job.albums = {{"Al1", "() Harbour -Al1"}};
    job.output_folder = folder_.string();
    job.transfers = 2;
    job.stop_at_first_failure = false;
    job.sidecars = sidecars;
    // The ledger is a local of this call, so it is only used while run() is executing.
    job.sidecar_ledger = &ledger;
    return runner.run(job);
  }

  // Path of a fetched file in the album folder. Its sidecar is the same path with ".xmp" appended.
  fs::path photo(const char* name) const { return folder_ / "() Harbour -Al1" / name; }

  Image described_;
  Image plain_;
  fs::path folder_;
};

TEST_F(V2SidecarTest, WhatTheOwnerWroteIsBesideThePhotoAndThePhotoIsUntouched) {
  Notices notices;
  const JobSummary summary = run(notices);
  ASSERT_EQ(summary.stored, 2u) << testing::PrintToString(notices.failures);
  // No folder problems on a first run: there is no earlier sidecar that the user could have
  // edited.
  EXPECT_TRUE(notices.texts.empty()) << testing::PrintToString(notices.texts);

  // The photo's bytes equal those served, so the metadata went into the sidecar and not into the
  // JPEG.
  EXPECT_EQ(md5_hex(file_text(photo("described.jpg"))), md5_hex(described_.data));
  std::string error;
  // exiftool_tags returns an empty object on failure and puts the cause in error.
  const QJsonObject tags = exiftool_tags(photo("described.jpg").string() + ".xmp", &error);
  ASSERT_FALSE(tags.isEmpty()) << error;
  EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Title")).toString().toStdString(), described_.title);
  EXPECT_EQ(tags.value(QStringLiteral("XMP-dc:Description")).toString().toStdString(),
            described_.caption);
  // "boats, small" stays one keyword and is not split at its comma.
  EXPECT_EQ(tag_list(tags, "XMP-dc:Subject"),
            (QStringList{QStringLiteral("harbour"), QStringLiteral("boats, small"),
                         QStringLiteral("Ελλάδα")}));
  // The negative latitude and longitude survive as signed decimals within 1e-6.
  EXPECT_NEAR(tags.value(QStringLiteral("XMP-exif:GPSLatitude")).toDouble(), -33.856784, 1e-6);
  EXPECT_NEAR(tags.value(QStringLiteral("XMP-exif:GPSLongitude")).toDouble(), -151.215297, 1e-6);
  EXPECT_EQ(tags.value(QStringLiteral("XMP-exif:GPSAltitudeRef")).toInt(-1), 1);
  EXPECT_EQ(tags.value(QStringLiteral("XMP-pixhoard:ImageKey")).toString(), QStringLiteral("Kd"));
  EXPECT_EQ(tags.value(QStringLiteral("XMP-pixhoard:WebUri")).toString(),
            QStringLiteral("https://photos.example/Harbour/i-Kd"));

  // Nothing written about it: no sidecar.
  EXPECT_TRUE(fs::exists(photo("plain.jpg")));
  // plain.jpg has no title, caption, keywords or position, so it gets no sidecar.
  EXPECT_FALSE(fs::exists(photo("plain.jpg").string() + ".xmp"));
}

TEST_F(V2SidecarTest, ACaptionChangedOnTheServiceRewritesTheSidecarWithoutFetchingThePhoto) {
  Notices first;
  ASSERT_EQ(run(first).stored, 2u);
  described_.caption = "A new caption";
  plain_.title = "Now titled";
  serve();
  // Clears the record so that the file count below covers only the second run.
  fake_.clear_requests();

  Notices second;
  const JobSummary summary = run(second);
  EXPECT_EQ(summary.skipped, 2u);
  // "/files/" prefixes every file path, so this shows no photo was downloaded at all.
  EXPECT_EQ(fake_.requests_to("/files/"), 0u);
  EXPECT_TRUE(second.texts.empty()) << testing::PrintToString(second.texts);
  EXPECT_EQ(exiftool_tags(photo("described.jpg").string() + ".xmp")
                .value(QStringLiteral("XMP-dc:Description"))
                .toString(),
            QStringLiteral("A new caption"));
  // plain.jpg gets its first sidecar now that it has a title, without the photo being fetched
  // again.
  EXPECT_EQ(exiftool_tags(photo("plain.jpg").string() + ".xmp")
                .value(QStringLiteral("XMP-dc:Title"))
                .toString(),
            QStringLiteral("Now titled"));
  EXPECT_EQ(md5_hex(file_text(photo("described.jpg"))), md5_hex(described_.data));
}

TEST_F(V2SidecarTest, ASidecarTheUserEditedSurvivesAChangeOnTheServiceAndIsToldOnce) {
  Notices first;
  ASSERT_EQ(run(first).stored, 2u);
  const fs::path sidecar = photo("described.jpg").string() + ".xmp";
  // An XML comment appended at the end changes the file's bytes but none of its tags. That is
  // enough to count as a user edit.
  const std::string edited = file_text(sidecar) + "<!-- the user's own note -->\n";
  // The temporary stream is closed at the end of the statement, so the edit is on disk before the
  // next run.
  std::ofstream(sidecar, std::ios::binary | std::ios::trunc) << edited;
  described_.caption = "Changed on the service";
  serve();

  Notices second;
  const JobSummary summary = run(second);
  EXPECT_EQ(summary.failed, 0u) << testing::PrintToString(second.failures);
  // The sidecar is byte for byte what the user left, even though the caption on the service
  // changed.
  EXPECT_EQ(file_text(sidecar), edited);
  ASSERT_EQ(second.texts.size(), 1u) << testing::PrintToString(second.texts);
  // The single notice names the sidecar's full path, so the user can find the file that was kept.
  EXPECT_NE(second.texts[0].find(sidecar.string()), std::string::npos) << second.texts[0];
  EXPECT_EQ(md5_hex(file_text(photo("described.jpg"))), md5_hex(described_.data));

  // Told once: the next run is quiet while neither side changes.
  Notices third;
  // Neither the service nor the sidecar changed since the notice, so the third run is quiet and
  // still writes nothing.
  EXPECT_EQ(run(third).failed, 0u) << testing::PrintToString(third.failures);
  EXPECT_TRUE(third.texts.empty()) << testing::PrintToString(third.texts);
  EXPECT_EQ(file_text(sidecar), edited);
}

// After the first notice, each later run against what changed since.
TEST_F(V2SidecarTest, AnEditedSidecarIsToldOfAgainOnlyWhenItOrTheServiceChanges) {
  Notices first;
  ASSERT_EQ(run(first).stored, 2u);
  const fs::path sidecar = photo("described.jpg").string() + ".xmp";
  std::string edited = file_text(sidecar) + "<!-- the user's own note -->\n";
  std::ofstream(sidecar, std::ios::binary | std::ios::trunc) << edited;
  described_.caption = "Changed on the service";
  serve();

  // One run of the sequence below, with the number of notices that run must produce.
  struct Step {
    const char* what;
    const char* caption;      // on the service; nullptr: as it was
    const char* user_note;    // appended to the sidecar; nullptr: none
    std::size_t notices;
  };
  // The steps run in order against the same folder. A notice is expected only after a change, on
  // either side, since the last run.
  const Step steps[] = {
      {"the first run after both changed", nullptr, nullptr, 1},
      {"nothing changed", nullptr, nullptr, 0},
      {"nothing changed again", nullptr, nullptr, 0},
      {"the caption changed again", "Changed once more", nullptr, 1},
      {"quiet again", nullptr, nullptr, 0},
      {"the user edited again", nullptr, "<!-- and again -->\n", 1},
      {"and quiet after that", nullptr, nullptr, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A new caption reaches the fake only after serve() is called again.
    if (step.caption) {
      described_.caption = step.caption;
      serve();
    }
    if (step.user_note) {
      edited += step.user_note;
      // The whole sidecar is rewritten from edited, which holds every note added so far.
      std::ofstream(sidecar, std::ios::binary | std::ios::trunc) << edited;
    }
    fake_.clear_requests();
    Notices notices;
    const JobSummary summary = run(notices);
    EXPECT_EQ(summary.failed, 0u) << testing::PrintToString(notices.failures);
    EXPECT_EQ(notices.texts.size(), step.notices) << testing::PrintToString(notices.texts);
    // After every step the sidecar is exactly the user's version: it is never overwritten.
    EXPECT_EQ(file_text(sidecar), edited);
    EXPECT_EQ(fake_.requests_to("/files/"), 0u);
    // The photo's bytes are unchanged and were never fetched again, whatever changed.
    EXPECT_EQ(md5_hex(file_text(photo("described.jpg"))), md5_hex(described_.data));
  }
}

TEST_F(V2SidecarTest, WithoutSidecarsNoneIsWritten) {
  Notices notices;
  // With sidecars off, even described.jpg, which has a title, a caption and a position, gets no
  // .xmp.
  ASSERT_EQ(run(notices, false).stored, 2u);
  EXPECT_FALSE(fs::exists(photo("described.jpg").string() + ".xmp"));
}

}  // namespace
}  // namespace pixhoard::v2
