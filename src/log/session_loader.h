// The session loader: the state machine over the lines of one date that fills the model's
// SessionTable, one record a completed session, and the scans over a day that count its
// sessions without the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "log/day_scan.h"
#include "log/day_table.h"
#include "log/log_model.h"
#include "log/session_table.h"

namespace kdw {

// The loader's bookkeeping, held by the session list pane.
struct SessionLoadState {
  std::int32_t loadedCount = 0;  // complete records of the loaded day
  std::uint16_t dayIndex = 0;    // the day's first record in the DayTable, or dayCount when none
  DaySpan day;                   // every line of the loaded day
  int readError = 0;             // the errno of a read that ended the load early, else 0
};

// Loads into the model's SessionTable the sessions of the day whose date text is `date`,
// keeping only lines that pass `filter` ('0' for all lines, or '1' to '9' for the one modem
// line whose log lines carry that digit at byte 19). Moves the log stream.
void loadSessions(LogModel& log, SessionLoadState& state, const char* date, char filter);
// The same for the date of record `dayIndex` of the DayTable, from that record's run on; a day
// past the last one loads an empty table.
void loadSessionsOfDay(LogModel& log, SessionLoadState& state, std::uint32_t dayIndex, char filter);

// What the lines of a day hold so far, read without loading them into the table: where its last
// completed session ends (0 for none), and whether a session began on it at all.
struct DaySoFar {
  FileOffset lastEnd = 0;
  bool begun = false;
};
DaySoFar scanDaySoFar(const LogModel& log, std::uint32_t dayIndex, char filter);

}  // namespace kdw
