// The day whose sessions are listed: a calendar time moved by whole days, and
// its local date text dd/mm/yy, which is compared with the dates of the index.
#pragma once

#include <ctime>

namespace kdw {

struct SelectedDay {
  std::time_t value = 0;
  char text[9]{};

  void set(std::time_t t);
  void step(int days) { set(value + std::time_t(days) * 86400); }
};

// The local date of `t` as "dd/mm/yy" (the year modulo 100) into `out`.
void formatDayText(std::time_t t, char (&out)[9]);

}  // namespace kdw
