/*
 * Turns the date text of a log line into a calendar date, a day number or ISO text, and clock
 * times into log dates. lineDate checks only the form, while readLogDate checks the calendar too;
 * dayNumber and isoDate build on the latter, so they agree on which dates exist.
 */
#include "log/log_date.h"

#include <cstdio>
#include <cstring>

namespace kdw {

std::string_view lineDate(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && line[start] == ' ') ++start;
  // A token cut short by the line's end fails the size check in isLogDate.
  const std::string_view token = line.substr(start, kLogDateSize);
  // Only a blank, or the line's end, ends the token: "01/02/99x" is no date.
  const std::size_t after = start + kLogDateSize;
  if (after < line.size() && line[after] != ' ') return {};
  return isLogDate(token) ? token : std::string_view{};
}

std::optional<CalendarDate> readLogDate(std::string_view text) {
  if (!isLogDate(text)) return std::nullopt;
  const auto two = [&](std::size_t i) {
    return unsigned(text[i] - '0') * 10 + unsigned(text[i + 1] - '0');
  };
  const CalendarDate c{fullYear(two(6)), two(3), two(0)};
  if (c.month < 1 || c.month > 12 || c.day < 1) return std::nullopt;
  static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = c.year % 4 == 0 && (c.year % 100 != 0 || c.year % 400 == 0);
  if (c.day > kMonthDays[c.month - 1] || (c.month == 2 && c.day == 29 && !leap))
    return std::nullopt;
  return c;
}

// The proleptic Gregorian calendar counted in eras of 400 years.
std::int64_t dayNumberOf(const CalendarDate& date) {
  // January and February count towards the year before, which puts the leap day at the end of a
  // year that starts in March. For 1 March 2000, era is 5 and yoe, doy and doe are 0, so the
  // result is 5 * 146097 - 719468 = 11017.
  const std::int64_t y = std::int64_t(date.year) - (date.month <= 2);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned m = date.month;
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + std::int64_t(doe) - 719468;
}

std::optional<std::int64_t> dayNumber(std::string_view date) {
  const auto c = readLogDate(date);
  if (!c) return std::nullopt;
  return dayNumberOf(*c);
}

std::string isoDate(std::string_view date) {
  const auto c = readLogDate(date);
  if (!c) return std::string(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", c->year, c->month, c->day);
  return text;
}

void formatLogDate(std::time_t t, char (&out)[9]) {
  std::tm local{};
  if (!localtime_r(&t, &local)) {
    // This has the form of a date but names no day, so readLogDate rejects it.
    std::memcpy(out, "00/00/00", sizeof out);
    return;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%2.2u/%2.2u/%2.2u", unsigned(local.tm_mday),
                unsigned(local.tm_mon + 1), unsigned(local.tm_year % 100));
  std::memcpy(out, text, 8);
  out[8] = '\0';
}

std::time_t calendarDaysAfter(std::time_t start, int days) {
  std::tm local{};
  if (days == 0 || !localtime_r(&start, &local)) return start + std::time_t(days) * 86400;
  // mktime carries the excess into the month: 30 January plus 3 gives day 33, which becomes 2
  // February.
  local.tm_mday += days;
  // The library decides whether daylight saving time is in force on that date.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return t == std::time_t(-1) ? start + std::time_t(days) * 86400 : t;
}

}  // namespace kdw
