#include "app/selected_day.h"

#include <cstdio>
#include <cstring>

namespace kdw {
namespace {

// Counted from the start rather than from the last step, so that an hour that
// a clock change skips on one day moves no later day's time.
std::time_t calendarDaysFrom(std::time_t start, int days) {
  std::tm local{};
  if (days == 0 || !localtime_r(&start, &local)) return start + std::time_t(days) * 86400;
  local.tm_mday += days;
  // The library decides whether daylight saving time is in force on that date.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return t == std::time_t(-1) ? start + std::time_t(days) * 86400 : t;
}

}  // namespace

void formatDayText(std::time_t t, char (&out)[9]) {
  std::tm local{};
  if (!localtime_r(&t, &local)) {
    std::memcpy(out, "00/00/00", sizeof out);
    return;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%2.2u/%2.2u/%2.2u", unsigned(local.tm_mday),
                unsigned(local.tm_mon + 1), unsigned(local.tm_year % 100));
  std::memcpy(out, text, 8);
  out[8] = '\0';
}

void SelectedDay::set(std::time_t t) {
  start_ = t;
  daysFromStart_ = 0;
  value = t;
  formatDayText(value, text);
}

void SelectedDay::step(int days) {
  daysFromStart_ += days;
  value = calendarDaysFrom(start_, daysFromStart_);
  formatDayText(value, text);
}

}  // namespace kdw
