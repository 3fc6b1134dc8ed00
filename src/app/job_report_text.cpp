/*
 * Builds the end-of-backup report from a job summary and the job's albums: a title naming the
 * failure count, a counts line, and the failure lines joined by newlines, so an empty failure text
 * means none failed.
 */
#include "app/job_report_text.h"

#include <QStringList>

namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString plural(std::size_t count, const QString& one, const QString& many) {
  // Any count but 1, zero included, takes the plural form: 0 gives "0 images failed".
  return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

QString failure_line(const pixhoard::ImageReport& report,
                     const std::vector<pixhoard::AlbumRef>& albums) {
  // An index past the vector's end is shown 1-based: index 4 reads "album 5".
  const QString album = report.album_index < albums.size()
                            ? text(albums[report.album_index].entry)
                            : QStringLiteral("album %1").arg(report.album_index + 1);
  QString line;
  // An empty image ID means the album itself failed; otherwise the file name leads, or the album
  // plus the ID when no file is known.
  if (report.image_id.empty()) {
    line = album;
  } else if (!report.file.empty()) {
    line = text(report.file) + QStringLiteral(" (") + text(report.image_id) + QLatin1Char(')');
  } else {
    line = album + QStringLiteral(": image ") + text(report.image_id);
  }
  // One line per failure, whatever the reason holds.
  QString reason = text(report.reason);
  reason.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return line + QStringLiteral(": ") + reason;
}

}  // namespace

JobReportText job_report_text(const pixhoard::JobSummary& summary,
                              const std::vector<pixhoard::AlbumRef>& albums) {
  JobReportText report;
  report.title = summary.failed == 0
                     ? QStringLiteral("Backup finished")
                     : QStringLiteral("Backup finished, ") +
                           plural(summary.failed, QStringLiteral("image failed"),
                                  QStringLiteral("images failed"));
  // The second number is the plain album count, as in "2 albums of 5 done".
  report.counts = QStringLiteral("%1 of %2 done: %3 stored, %4 already there, %5 failed.")
                      .arg(plural(summary.albums_done, QStringLiteral("album"), QStringLiteral("albums")))
                      .arg(albums.size())
                      .arg(summary.stored)
                      .arg(summary.skipped)
                      .arg(summary.failed);
  QStringList lines;
  for (const pixhoard::ImageReport& failure : summary.failures) {
    lines << failure_line(failure, albums);
  }
  report.failures = lines.join(QLatin1Char('\n'));
  return report;
}
