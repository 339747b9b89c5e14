// The program's entry: configuration, the log's name, the log opened and
// indexed, old days purged, then the main screen.
#pragma once

namespace kdw {

// Returns the process's exit status.
int runStartup(int argc, char** argv);

}  // namespace kdw
