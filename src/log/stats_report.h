// The call statistics as a finished report: what the F2 page, --stats and its CSV and HTML forms
// show, each laid out by its writer from the same figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/call_stats.h"

namespace kdw {

struct StatsReport {
  DayStats shownDay;  // the day of the first section, through `filter`, with its remote systems
  char filter = '0';
  CallTotals week;                    // the 7 calendar days up to the shown day, all lines
  CallTotals month;                   // the 30 calendar days up to it
  CallTotals counted;                 // every day counted
  bool wholeLog = true;               // the days counted are the whole log, not the last of them
  std::vector<DayTotals> history;     // each day counted, oldest first
  std::vector<RemoteTotals> remotes;  // of the days counted, the busiest first
  std::uint32_t leftOut = 0;          // days left out: their date names no calendar day
};

// The report of the days that `log` counted, with `shown` (counted through `filter`) first.
StatsReport makeStatsReport(LogStats log, DayStats shown, char filter);

}  // namespace kdw
