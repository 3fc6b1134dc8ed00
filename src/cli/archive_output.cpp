/*
 * Resolves the output folder for status and verify, and formats epoch seconds as UTC text.
 */
#include "cli/archive_output.h"

#include <sys/stat.h>

#include <QDateTime>

#include "cli/exit_status.h"
#include "cli/saved_settings.h"

namespace pixhoard::cli {

std::string existing_output_folder(const CliOptions& options) {
  std::string folder = options.output ? *options.output : read_saved_settings().directory;
  struct stat info {};
  // -o takes precedence over the saved folder; an empty value, a failed stat or a path that is not
  // a folder all end with the same usage error.
  if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw usage_error("The specified directory does not exist: \"" + folder + "\"");
  }
  return folder;
}

std::string utc_time_text(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
             .toStdString() +
         " UTC";
}

}  // namespace pixhoard::cli
