// The F2 page: the call statistics of the shown day, of the last 7 and 30 days, of the whole
// log and of its remote systems, written in memory and paged with the plain painter.
#pragma once

#include "log/log_model.h"
#include "views/pager.h"

namespace kdw {

class StatsView : public Pager {
 public:
  using Pager::Pager;
  // Counts the log and pages through the statistics; the first section is the day `date` with
  // the line filter `filter`. The call totals of the log's runs stay in the model, so that the
  // next count reads only what they do not settle. A long count shows its progress in the
  // page's frame, and Esc stops it: then no page opens and the screen is as it was.
  void showStatistics(LogModel& log, const char* date, char filter);
};

}  // namespace kdw
