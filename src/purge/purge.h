// Cutting the oldest days off the front of the log at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "log/day_table.h"
#include "log/log_model.h"
#include "purge/purge_options.h"

namespace kdw {

// The purge applies when the age is not 0 and is below the number of dates of the log.
bool purgeApplies(std::uint16_t age, const DayTable& days);

enum class PurgeOutcome {
  Purged,     // the log now holds the kept days (and whatever writers appended)
  NotPurged,  // the log is as it was; one line said why
};

// Rewrites the log named `logFileName`, indexed in `log`, so that it keeps its last `age` dates,
// printing the purge messages. Only called when the purge applies. Leaves the model's stream
// closed in every case: start-up opens and indexes the log again.
PurgeOutcome purgeLog(LogModel& log, std::uint16_t age, const char* logFileName,
                      const PurgeOptions& options = PurgeOptions{});

// Why the open log is never cut, whatever the purge finds: it is an archive, or several files
// shown as one; empty for one plain file.
std::string neverPurged(const LogModel& log);

// Says that the purge does not run, and why, as purgeLog says it: for a file
// in its way that start-up found before the purge began.
void refusePurge(const DayTable& days, std::uint16_t age, const std::string& why);

}  // namespace kdw
