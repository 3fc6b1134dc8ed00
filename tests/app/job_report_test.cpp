// What the end of a window's backup says, and the transfer bar over several
// files at once: pure functions, in tables.

#include <gtest/gtest.h>

#include <QString>

#include "app/job_report_text.h"
#include "app/transfers_in_flight.h"

namespace app_test {
namespace {

using pixhoard::AlbumRef;
using pixhoard::ImageOutcome;
using pixhoard::ImageReport;
using pixhoard::JobSummary;

const std::vector<AlbumRef> kAlbums = {{"Al1", "(Travel/2019) Paris -Al1"}, {"Al2", "() Attic -Al2"}};

// Builds a report with the Failed outcome for the album at the given index of kAlbums; leaving
// file empty makes the line fall back to the album name and the image key.
ImageReport failed(std::size_t album, std::string key, std::string reason, std::string file = {}) {
  ImageReport report;
  report.album_index = album;
  report.image_id = std::move(key);
  report.outcome = ImageOutcome::Failed;
  report.reason = std::move(reason);
  report.file = std::move(file);
  return report;
}

struct LineCase {
  const char* name;
  ImageReport report;
  const char* line;
};

// Each case builds a summary holding only that one failure and compares only the failures text. A
// known file gives "path (key): reason". An unknown file gives "album name: image key: reason". An
// empty key drops the image part. Line breaks become spaces, so "first\nsecond\r" gives "first
// second ". An index past kAlbums is shown counted from one, so index 7 gives "album 8".
TEST(JobReportText, EachFailureIsOneLineNamedAsBestKnown) {
  const LineCase cases[] = {
      {"file_known", failed(0, "Kw", "bad checksum", "Travel/2019/Paris/bad.jpg"),
       "Travel/2019/Paris/bad.jpg (Kw): bad checksum"},
      {"file_unknown", failed(1, "Kn", "no original"), "() Attic -Al2: image Kn: no original"},
      {"image_list_failed", failed(1, "", "refused"), "() Attic -Al2: refused"},
      {"reason_of_two_lines", failed(0, "K1", "first\nsecond\r", "a.jpg"), "a.jpg (K1): first second "},
      {"album_out_of_range", failed(7, "K9", "gone"), "album 8: image K9: gone"},
  };
  for (const LineCase& row : cases) {
    SCOPED_TRACE(row.name);
    JobSummary summary;
    summary.failed = 1;
    summary.failures = {row.report};
    EXPECT_EQ(job_report_text(summary, kAlbums).failures, QString::fromUtf8(row.line));
  }
}

TEST(JobReportText, TitleAndCountsFollowTheSummary) {
  JobSummary clean;
  clean.albums_done = 2;
  clean.stored = 3;
  clean.skipped = 4;
  // The counts read "albums_done albums of kAlbums.size() done", then stored, skipped as "already
  // there", and failed; with no failures the failures text is a null QString.
  const JobReportText ok = job_report_text(clean, kAlbums);
  EXPECT_EQ(ok.title, QStringLiteral("Backup finished"));
  EXPECT_EQ(ok.counts, QStringLiteral("2 albums of 2 done: 3 stored, 4 already there, 0 failed."));
  EXPECT_EQ(ok.failures, QString());

  JobSummary one = clean;
  one.albums_done = 1;
  one.failed = 1;
  // A count of one takes the singular on both sides: "1 image failed" in the title and "1 album of
  // 2" in the counts.
  one.failures = {failed(0, "K1", "x"), };
  const JobReportText bad = job_report_text(one, kAlbums);
  EXPECT_EQ(bad.title, QStringLiteral("Backup finished, 1 image failed"));
  EXPECT_EQ(bad.counts, QStringLiteral("1 album of 2 done: 3 stored, 4 already there, 1 failed."));
}

TEST(TransfersInFlight, TheBarCoversEveryFileInFlightWithAKnownSize) {
  TransfersInFlight bar;
  EXPECT_EQ(bar.position(), 0);
  bar.update("a", 50, 100);
  EXPECT_EQ(bar.position(), 50);
  bar.update("b", 0, 300);
  // The position is the percentage of bytes done over all files in flight, truncated. Here a is 50
  // of 100 and b is 0 of 300, so 50 of 400 is 12.5, shown as 12.
  EXPECT_EQ(bar.position(), 12);  // 50 of 400
  // A total of -1 keeps c out of both sums, so its 1000 bytes change nothing.
  bar.update("c", 1000, -1);      // no size yet: left out
  EXPECT_EQ(bar.position(), 12);
  bar.update("b", 300, 300);
  EXPECT_EQ(bar.position(), 87);  // 350 of 400
  bar.finish("b");
  bar.finish("c");
  // After b and c finish, only a is left, at 50 of 100. Finishing a name that was never updated
  // leaves the bar where it is.
  EXPECT_EQ(bar.position(), 50);
  bar.finish("a");
  EXPECT_EQ(bar.position(), 0);
  bar.finish("never started");
  EXPECT_EQ(bar.position(), 0);
}

}  // namespace
}  // namespace app_test
