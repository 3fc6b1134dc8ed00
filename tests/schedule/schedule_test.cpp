// The schedule's words, its calendar and crontab forms, and the next run.

#include <gtest/gtest.h>

#include <QTimeZone>

#include "schedule/schedule.h"

namespace schedule_test {
namespace {

using pixhoard::Schedule;

// Qt::SkipEmptyParts turns "" into an empty list, which the first refused case relies on, and
// keeps doubled spaces from making empty words.
QStringList words(const char* text) {
  return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Each case gives the typed words, the readable text, the systemd calendar and the cron fields.
// Day names take any case, in full or three letters; hours are padded to two digits; cron counts
// Sunday as 0 and Saturday as 6.
TEST(ScheduleTest, ReadsDailyAndWeeklyAndWritesThemForSystemdAndCron) {
  struct Case {
    const char* typed;
    const char* text;
    const char* calendar;
    const char* cron;
  };
  const Case cases[] = {
      {"daily 02:30", "daily at 02:30", "*-*-* 02:30:00", "30 2 * * *"},
      {"daily 0:05", "daily at 00:05", "*-*-* 00:05:00", "5 0 * * *"},
      {"DAILY 23:59", "daily at 23:59", "*-*-* 23:59:00", "59 23 * * *"},
      {"weekly sun 02:30", "weekly on Sunday at 02:30", "Sun *-*-* 02:30:00", "30 2 * * 0"},
      {"weekly Monday 18:00", "weekly on Monday at 18:00", "Mon *-*-* 18:00:00", "0 18 * * 1"},
      {"weekly SAT 7:45", "weekly on Saturday at 07:45", "Sat *-*-* 07:45:00", "45 7 * * 6"},
  };
  for (const Case& c : cases) {
    const Schedule schedule = pixhoard::parse_schedule(words(c.typed));
    EXPECT_EQ(pixhoard::schedule_text(schedule), c.text) << c.typed;
    EXPECT_EQ(pixhoard::calendar_text(schedule), c.calendar) << c.typed;
    EXPECT_EQ(pixhoard::cron_fields(schedule), c.cron) << c.typed;
    // A timer on disk is read back through its calendar, so every calendar written must parse to
    // the same schedule again.
    EXPECT_EQ(pixhoard::schedule_from_calendar(c.calendar), schedule) << c.typed;
  }
}

// A wrong number or order of words gives the usage text. A bad time or day names the offending
// word in quotes.
TEST(ScheduleTest, RefusesWhatIsNoScheduleAndSaysWhy) {
  struct Case {
    const char* typed;
    const char* said;
  };
  const Case cases[] = {
      {"", "daily HH:MM or weekly DAY HH:MM"},
      {"hourly 02:30", "daily HH:MM or weekly DAY HH:MM"},
      {"daily", "daily HH:MM or weekly DAY HH:MM"},
      {"daily 02:30 extra", "daily HH:MM or weekly DAY HH:MM"},
      {"weekly 02:30", "daily HH:MM or weekly DAY HH:MM"},
      {"daily 24:00", "\"24:00\" is not a time of day"},
      {"daily 2:60", "\"2:60\" is not a time of day"},
      {"daily 0230", "\"0230\" is not a time of day"},
      {"daily -1:30", "is not a time of day"},
      {"weekly someday 02:30", "\"someday\" is not a day of the week"},
      {"weekly su 02:30", "\"su\" is not a day of the week"},
  };
  for (const Case& c : cases) {
    try {
      pixhoard::parse_schedule(words(c.typed));
      ADD_FAILURE() << "took \"" << c.typed << "\"";
    } catch (const pixhoard::ScheduleError& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << c.typed << ": " << e.what();
    }
  }
}

// Only the exact form calendar_text writes is taken. The shorthand "daily", missing seconds, a day
// range, an unknown day, hour 25 and the empty string all give nothing.
TEST(ScheduleTest, ACalendarNotWrittenHereIsNotTakenForASchedule) {
  for (const char* calendar : {"daily", "*-*-* 02:30", "Mon..Fri *-*-* 02:30:00",
                               "Xyz *-*-* 02:30:00", "*-*-* 25:00:00", ""}) {
    EXPECT_FALSE(pixhoard::schedule_from_calendar(calendar)) << calendar;
  }
}

// Now is a Thursday at 04:00 UTC. A time equal to now counts as passed, so daily 04:00 moves to
// the next day while 04:01 stays today. Weekly thu 03:00 moves a full week ahead, Sunday is three
// days on and Wednesday six.
TEST(ScheduleTest, TheNextRunIsTheFirstNamedTimeAfterNow) {
  const QTimeZone utc = QTimeZone::utc();
  // 2026-12-17 is a Thursday.
  const QDateTime now(QDate(2026, 12, 17), QTime(4, 0), utc);
  struct Case {
    const char* typed;
    QDateTime expected;
  };
  const Case cases[] = {
      {"daily 02:30", QDateTime(QDate(2026, 12, 18), QTime(2, 30), utc)},
      {"daily 04:00", QDateTime(QDate(2026, 12, 18), QTime(4, 0), utc)},
      {"daily 04:01", QDateTime(QDate(2026, 12, 17), QTime(4, 1), utc)},
      {"weekly thu 05:00", QDateTime(QDate(2026, 12, 17), QTime(5, 0), utc)},
      {"weekly thu 03:00", QDateTime(QDate(2026, 12, 24), QTime(3, 0), utc)},
      {"weekly sun 02:30", QDateTime(QDate(2026, 12, 20), QTime(2, 30), utc)},
      {"weekly wed 23:00", QDateTime(QDate(2026, 12, 23), QTime(23, 0), utc)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pixhoard::next_run(pixhoard::parse_schedule(words(c.typed)), now), c.expected)
        << c.typed;
  }
}

}  // namespace
}  // namespace schedule_test
