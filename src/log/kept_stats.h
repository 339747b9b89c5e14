// The call statistics of the whole log from the totals the model keeps for its runs: a count
// reads only the runs that are not settled (the new ones, the last, and any whose call was still
// open at the end of what was read), and takes the others as they were counted. The figures are
// those countLog and countDate give.
#pragma once

#include <string_view>

#include "log/call_stats.h"
#include "log/kept_totals.h"
#include "log/log_model.h"

namespace kdw {

// Brings the model's kept totals up to its DayTable: they are dropped first when they are not
// the open log's as it is now, and then each run not settled is counted. Progress and stop as
// for countLog, over the runs to count; a count that `stop` ends says so, and the totals stay
// whole for the next count.
TotalsCount countTotals(LogModel& log, const CountProgress& progress = {},
                        const CountStop& stop = {});

// Every day of the log, as countLog(log, 0) counts them, from the kept totals and what
// `count` holds beside them.
LogStats statsOfTotals(const LogModel& log, const TotalsCount& count);

// The day `date` with its remote systems, as countDate(log, date, '0') gives it: from the count
// where each of its runs was counted in it, else counted again.
DayStats dateOfTotals(const LogModel& log, const TotalsCount& count, std::string_view date);

}  // namespace kdw
