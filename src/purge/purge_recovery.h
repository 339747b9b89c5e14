// The recovery of a purge that was cut short, from its journal, at the next start-up.
#pragma once

#include <string>

#include "purge/purge_options.h"

namespace kdw {

// Finishes or undoes a purge that was cut short, as its journal in the current
// directory tells, and says so in one line; does nothing when there is none.
// Runs before the log is opened. Acts only on files it can prove the purge
// wrote: when the journal, or a file it names, is not, nothing is changed or
// said, and it returns which file is in the way and why; else "".
std::string recoverInterruptedPurge(const char* logFileName,
                                    const PurgeOptions& options = PurgeOptions{});

}  // namespace kdw
