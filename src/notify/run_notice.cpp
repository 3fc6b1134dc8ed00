/*
 * Picks the one notice for a run's end by a fixed precedence: a refused sign-in, then a failed
 * run, then failed images, then damage found by the check, and a success only with `tell_success`.
 * Every notice but the success is urgent.
 */
#include "notify/run_notice.h"

namespace pixhoard::notify {
namespace {

constexpr const char* kSeeStatus = "'pixhoard-cli status' shows the last run and its failures.";

// An empty folder adds nothing, so the sentence reads "The backup did not go through" with no
// dangling "in".
std::string in_folder(const RunEnd& end) {
  return end.output_folder.empty() ? std::string() : " in " + end.output_folder;
}

}  // namespace

std::optional<DesktopNotice> run_end_notice(const RunEnd& end, bool tell_success) {
  if (end.sign_in_refused) {
    return DesktopNotice{"Pixhoard: sign in again",
                         "The service no longer accepts Pixhoard's sign-in, so no backup ran" +
                             in_folder(end) + ". " + end.run_failure +
                             "\nRun 'pixhoard-cli login' (or Login in the window) to sign in again.",
                         true};
  }
  if (!end.run_failure.empty()) {
    return DesktopNotice{"Pixhoard: the backup failed",
                         "The backup" + in_folder(end) + " did not go through: " + end.run_failure +
                             "\n" + kSeeStatus,
                         true};
  }
  // Singular or plural by count: failed 1 with folder X gives "1 image could not be stored in X."
  // Any check problem is appended here, since this case comes before the check's own notice.
  if (end.failed > 0) {
    std::string body = std::to_string(end.failed) + (end.failed == 1 ? " image" : " images") +
                       " could not be stored" + in_folder(end) + ".";
    if (!end.first_failure.empty()) body += " " + end.first_failure;
    if (!end.check_problem.empty()) body += "\n" + end.check_problem;
    return DesktopNotice{"Pixhoard: " + std::to_string(end.failed) +
                             (end.failed == 1 ? " image" : " images") + " failed in the backup",
                         body + "\n" + kSeeStatus, true};
  }
  if (!end.check_problem.empty()) {
    return DesktopNotice{"Pixhoard: the check found damage",
                         "The check of the backup" + in_folder(end) + " found: " +
                             end.check_problem +
                             "\n'pixhoard-cli verify' lists the files; 'pixhoard-cli verify "
                             "--repair' fetches them again.",
                         true};
  }
  if (!tell_success) return std::nullopt;
  return DesktopNotice{"Pixhoard: backup done",
                       "The backup" + in_folder(end) + " is up to date: " +
                           std::to_string(end.stored) + " stored, " + std::to_string(end.skipped) +
                           " already there.",
                       false};
}

}  // namespace pixhoard::notify
