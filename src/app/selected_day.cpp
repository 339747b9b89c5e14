#include "app/selected_day.h"

#include <cstdio>
#include <cstring>

namespace kdw {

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
  value = t;
  formatDayText(t, text);
}

}  // namespace kdw
