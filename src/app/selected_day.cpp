#include "app/selected_day.h"

#include "log/log_date.h"

namespace kdw {

void SelectedDay::set(std::time_t t) {
  start_ = t;
  daysFromStart_ = 0;
  value = t;
  formatLogDate(value, text);
}

void SelectedDay::step(int days) {
  // Counted from the start rather than from the last step, so that an hour that a clock change
  // skips on one day moves no later day's time.
  daysFromStart_ += days;
  value = calendarDaysAfter(start_, daysFromStart_);
  formatLogDate(value, text);
}

}  // namespace kdw
