#pragma once
// When the automatic backup runs: every day, or one day a week, at a time of
// the computer's own clock. Read from the words a user types
// ("daily 02:30", "weekly sun 02:30") and written as a systemd calendar or a
// crontab's time fields.

#include <QDateTime>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>

namespace pixhoard {

// A schedule that cannot be read, written or applied; what() is for the user.
class ScheduleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Schedule {
  enum class Every { Day, Week };
  Every every = Every::Day;
  int weekday = 1;  // 1 Monday to 7 Sunday, as Qt counts; weekly only
  int hour = 0;
  int minute = 0;

  bool operator==(const Schedule&) const = default;
};

// "daily HH:MM" or "weekly DAY HH:MM" (DAY: mon..sun or the full name, any
// case). Throws ScheduleError naming what is wrong.
Schedule parse_schedule(const QStringList& words);

// "daily at 02:30", "weekly on Sunday at 02:30".
std::string schedule_text(const Schedule& schedule);
// systemd's OnCalendar value: "*-*-* 02:30:00", "Sun *-*-* 02:30:00".
std::string calendar_text(const Schedule& schedule);
// Reads back what calendar_text wrote; nothing for any other calendar.
std::optional<Schedule> schedule_from_calendar(const std::string& text);
// A crontab's five time fields: "30 2 * * *", "30 2 * * 0".
std::string cron_fields(const Schedule& schedule);

// The first time after `now` (local time) that the schedule names.
QDateTime next_run(const Schedule& schedule, const QDateTime& now);

}  // namespace pixhoard
