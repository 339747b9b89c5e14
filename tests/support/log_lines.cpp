/*
 * Joins the fields of a line as given, without padding or checks, so the byte columns hold only
 * for a date and a time of eight characters each.
 */
#include "support/log_lines.h"

#include <chrono>
#include <cstdio>

namespace kdw::test {

std::string logLine(std::string_view date, std::string_view time, char digit,
                    std::string_view message, std::string_view end) {
  std::string line;
  line.append(date).append(" ").append(time).append(" [").append(1, digit).append(",ABC] ");
  return line.append(message).append(end);
}

std::string logLine(std::string_view date, char digit, std::string_view message) {
  return logLine(date, "10:11:12", digit, message);
}

std::string calendarDate(std::uint32_t back) {
  using namespace std::chrono;
  // Subtracting in whole days carries over months and years: 22 back gives 30/11/26.
  const year_month_day date{sys_days{2026y / December / 22} - days{back}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%02d", unsigned(date.day()), unsigned(date.month()),
                int(date.year()) % 100);
  return text;
}

}  // namespace kdw::test
