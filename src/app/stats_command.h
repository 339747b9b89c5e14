// kdw2 --stats: the call statistics of the log on standard output, without a terminal.
#pragma once

#include "app/command_line.h"

namespace kdw {

// Reads kdw.cfg, indexes the log and prints; never purges and never writes a file. 0 when the
// statistics were written, 1 (with one line on standard error) when the log cannot be opened
// or holds no day.
int runStatsCommand(const CommandLine& commandLine);

}  // namespace kdw
