// What a date of the log is: the dd/mm/yy text at the front of the mailer's lines, the calendar
// day it names, and the steps between calendar days. Every reader of a log date goes through
// here, so that the list, the statistics and the searches agree on what a date is.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kdw {

inline constexpr std::size_t kLogDateSize = 8;  // "dd/mm/yy"

// Whether `text` has the form dd/mm/yy: two digits, '/', two digits, '/', two digits. This is
// what makes a line start a day of its own; the digits need not name a calendar day.
constexpr bool isLogDate(std::string_view text) {
  if (text.size() != kLogDateSize || text[2] != '/' || text[5] != '/') return false;
  for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The date a line carries: its first blank-delimited token when that has the form dd/mm/yy,
// else empty (an empty line, a line of another format).
std::string_view lineDate(std::string_view line);

struct CalendarDate {
  int year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// The two-digit year: 70 to 99 are 1970 to 1999, 00 to 69 are 2000 to 2069.
constexpr int fullYear(unsigned yy) { return yy >= 70 ? int(1900 + yy) : int(2000 + yy); }

// The calendar day a dd/mm/yy text names; nothing when it has another form or names no day of
// the calendar (31/02/99, 00/00/00).
std::optional<CalendarDate> readLogDate(std::string_view text);

// Days since 1 January 1970 of a calendar date.
std::int64_t dayNumberOf(const CalendarDate& date);

// The day number of a dd/mm/yy text; nothing when it names no calendar day.
std::optional<std::int64_t> dayNumber(std::string_view date);
// The same date as YYYY-MM-DD, or the text unchanged when it names no calendar day.
std::string isoDate(std::string_view date);

// The local date of `t` as the mailer writes it, "dd/mm/yy" (the year modulo 100), into `out`.
void formatLogDate(std::time_t t, char (&out)[9]);
// The same local time of day `days` calendar days after `start` (before, when negative), so that
// a day of 23 or 25 hours is neither skipped nor counted twice.
std::time_t calendarDaysAfter(std::time_t start, int days);

}  // namespace kdw
