/*
 * Converts a schedule between the command line's words (daily HH:MM, weekly DAY HH:MM), a readable
 * sentence, a systemd OnCalendar expression, cron fields and the next run time.
 * schedule_from_calendar reads back only the exact form calendar_text writes, and reuses
 * parse_schedule for the range checks.
 */
#include "schedule/schedule.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <array>
#include <cstdio>

namespace pixhoard {
namespace {

constexpr std::array<const char*, 7> kDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

// Days are numbered 1 for Monday to 7 for Sunday, as QDate::dayOfWeek does; a full name or its
// first three letters match in any case, so "TUE" and "tuesday" both give 2.
std::optional<int> weekday_from(const QString& word) {
  const QString lower = word.toLower();
  for (int day = 1; day <= 7; ++day) {
    const QString name = QString::fromLatin1(kDayNames[day - 1]).toLower();
    if (lower == name || lower == name.left(3)) return day;
  }
  return std::nullopt;
}

void read_time(const QString& word, Schedule& schedule) {
  static const QRegularExpression kTime(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
  const QRegularExpressionMatch match = kTime.match(word);
  // A non-match gives -1, so one range check covers both: "7:05" passes, while "24:00" and "07:5"
  // fail.
  const int hour = match.hasMatch() ? match.captured(1).toInt() : -1;
  const int minute = match.hasMatch() ? match.captured(2).toInt() : -1;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    throw ScheduleError("\"" + word.toStdString() +
                        "\" is not a time of day: give it as HH:MM, from 00:00 to 23:59");
  }
  schedule.hour = hour;
  schedule.minute = minute;
}

std::string clock_text(const Schedule& schedule) {
  // Room for "HH:MM" and its terminator while hours and minutes are in range.
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", schedule.hour, schedule.minute);
  return text;
}

}  // namespace

Schedule parse_schedule(const QStringList& words) {
  Schedule schedule;
  const QString every = words.isEmpty() ? QString() : words.front().toLower();
  // The word count must match exactly; "daily 07:30 extra" falls through to the closing error.
  if (every == QStringLiteral("daily") && words.size() == 2) {
    schedule.every = Schedule::Every::Day;
    read_time(words[1], schedule);
    return schedule;
  }
  if (every == QStringLiteral("weekly") && words.size() == 3) {
    schedule.every = Schedule::Every::Week;
    const std::optional<int> day = weekday_from(words[1]);
    if (!day) {
      throw ScheduleError("\"" + words[1].toStdString() +
                          "\" is not a day of the week: give mon, tue, wed, thu, fri, sat or sun");
    }
    schedule.weekday = *day;
    read_time(words[2], schedule);
    return schedule;
  }
  throw ScheduleError("a schedule is daily HH:MM or weekly DAY HH:MM");
}

std::string schedule_text(const Schedule& schedule) {
  if (schedule.every == Schedule::Every::Day) return "daily at " + clock_text(schedule);
  return std::string("weekly on ") + kDayNames[schedule.weekday - 1] + " at " +
         clock_text(schedule);
}

std::string calendar_text(const Schedule& schedule) {
  const std::string time = "*-*-* " + clock_text(schedule) + ":00";
  if (schedule.every == Schedule::Every::Day) return time;
  // Weekly on Tuesday at 07:30 gives "Tue *-*-* 07:30:00"; daily gives the same without the day.
  return std::string(kDayNames[schedule.weekday - 1]).substr(0, 3) + " " + time;
}

std::optional<Schedule> schedule_from_calendar(const std::string& text) {
  static const QRegularExpression kCalendar(
      QStringLiteral("^(?:([A-Za-z]{3}) )?\\*-\\*-\\* ([0-9]{2}:[0-9]{2}):00$"));
  const QRegularExpressionMatch match = kCalendar.match(QString::fromStdString(text));
  if (!match.hasMatch()) return std::nullopt;
  QStringList words;
  if (match.captured(1).isEmpty()) {
    words = {QStringLiteral("daily"), match.captured(2)};
  } else {
    words = {QStringLiteral("weekly"), match.captured(1), match.captured(2)};
  }
  // A day word such as "Xyz", or a time such as 25:00, matches the pattern but fails here, and
  // reads as a calendar this program did not write.
  try {
    return parse_schedule(words);
  } catch (const ScheduleError&) {
    return std::nullopt;
  }
}

std::string cron_fields(const Schedule& schedule) {
  const std::string time = std::to_string(schedule.minute) + " " + std::to_string(schedule.hour);
  if (schedule.every == Schedule::Every::Day) return time + " * * *";
  // cron counts Sunday as 0.
  return time + " * * " + std::to_string(schedule.weekday % 7);
}

QDateTime next_run(const Schedule& schedule, const QDateTime& now) {
  const QTime time(schedule.hour, schedule.minute);
  const QDate today = now.date();
  // Nine days, today through eight ahead, cover a weekly run whose time today has passed: from
  // Tuesday 08:00, Tuesday 07:30 is found seven days ahead. If no candidate fits, an invalid
  // QDateTime comes back.
  for (int ahead = 0; ahead <= 8; ++ahead) {
    const QDate day = today.addDays(ahead);
    if (schedule.every == Schedule::Every::Week && day.dayOfWeek() != schedule.weekday) continue;
    const QDateTime candidate(day, time, now.timeZone());
    // A time the clock skips (a change to summer time) is taken as Qt moves it.
    if (candidate.isValid() && candidate > now) return candidate;
  }
  return {};
}

}  // namespace pixhoard
