// The program's entry: configuration, the log's name, the log opened and
// indexed, old days purged, then the main screen.
#pragma once

#include "log/log_model.h"

namespace kdw {

// Returns the process's exit status. `log` is the model that start-up opens, indexes and hands
// to the main screen; the caller keeps it until the way out.
int runStartup(int argc, char** argv, LogModel& log);

}  // namespace kdw
