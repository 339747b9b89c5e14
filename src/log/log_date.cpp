#include "log/log_date.h"

#include <cstdio>

namespace kdw {

std::string_view lineDate(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && line[start] == ' ') ++start;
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

// The civil-calendar conversions of the proleptic Gregorian calendar, by eras of 400 years.
std::int64_t dayNumberOf(const CalendarDate& date) {
  const std::int64_t y = std::int64_t(date.year) - (date.month <= 2);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned m = date.month;
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + std::int64_t(doe) - 719468;
}

CalendarDate dateOfDayNumber(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = unsigned(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {int(std::int64_t(yoe) + era * 400 + (m <= 2)), m, d};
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

std::string logDateText(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%02u", date.day % 100, date.month % 100,
                unsigned(((date.year % 100) + 100) % 100));
  return text;
}

std::optional<std::string> logDateAfter(std::string_view date, int days) {
  const auto n = dayNumber(date);
  if (!n) return std::nullopt;
  return logDateText(dateOfDayNumber(*n + days));
}

}  // namespace kdw
