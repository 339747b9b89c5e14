// Cutting the oldest days off the front of the log at start-up.
#pragma once

#include <cstdint>

#include "app/purge_options.h"
#include "log/day_table.h"

namespace kdw {

// The purge applies when the age is not 0 and is below the number of dates of the log.
bool purgeApplies(std::uint16_t age, const DayTable& days);

enum class PurgeOutcome {
  Purged,     // the log now holds the kept days (and whatever writers appended)
  NotPurged,  // the log is as it was; one line said why
};

// Rewrites the log named `logFileName` so that it keeps its last `age` dates of
// the DayTable, printing the purge messages. Only called when the purge applies. Leaves the log
// stream closed in every case: start-up opens and indexes the log again.
PurgeOutcome purgeLog(std::uint16_t age, const char* logFileName,
                      const PurgeOptions& options = PurgeOptions{});

// Finishes or undoes a purge that was cut short, as its journal in the current
// directory tells, and says so in one line; does nothing when there is none.
// Runs before the log is opened.
void recoverInterruptedPurge(const char* logFileName, const PurgeOptions& options = PurgeOptions{});

}  // namespace kdw
