// The log model: the log as one object, handed to whoever reads it. It owns the open log (its
// stream), the index of its days (the DayTable with its count, where `find(date)` finds a day),
// and the sessions of the day on show. Nothing of the log's state is process-wide: a function
// that takes the model, or the part of it that it needs, says in its signature what it reads
// and moves. The index, the loader, the statistics, the searches, the follower, the purge and
// the pages all take it so. The call totals of its runs, once counted, stay with it.
#pragma once

#include "log/day_table.h"
#include "log/kept_totals.h"
#include "log/log_stream.h"
#include "log/session_table.h"

namespace kdw {

struct LogModel {
  LogStream stream;
  DayTable days;
  KeptTotals totals;      // each run's call totals as last counted, for the statistics to read on
  SessionTable sessions;  // of the day loaded last
};

}  // namespace kdw
