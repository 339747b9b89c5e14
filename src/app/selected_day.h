// The day whose sessions are listed: a calendar time moved by whole calendar
// days, and its local date text dd/mm/yy, which is compared with the dates of
// the index.
#pragma once

#include <ctime>

namespace kdw {

class SelectedDay {
 public:
  std::time_t value = 0;
  char text[9]{};

  // The day the steps count from: the start day.
  void set(std::time_t t);
  // `days` calendar days on (or back, when negative) from where the day stands:
  // the same time of day on the local date before or after, so that a day of 23
  // or 25 hours is neither skipped nor shown twice.
  void step(int days);

 private:
  std::time_t start_ = 0;
  int daysFromStart_ = 0;
};

}  // namespace kdw
