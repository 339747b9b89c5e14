// The terminal given back on every way out. SIGINT, SIGTERM, SIGHUP and
// SIGQUIT only set a flag; the key waits (and long work) look at it, and the
// process then restores the terminal, removes the work files and ends with
// the signal's usual status, all outside the handler.
#pragma once

#include <csignal>

namespace kdw {

inline constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Installs the handlers for the four termination signals and the crash signals.
void installSignalHandlers();
// The signal that came and has not been acted on yet, or 0.
int pendingTerminationSignal();
// When a termination signal came: restore, remove the work files, end with it.
void checkTermination();

// Restores the terminal; set by the terminal backend (nullptr: nothing to restore).
using RestoreHook = void (*)();
void setRestoreHook(RestoreHook hook);

// Files that a signal removes before the process ends (the session report).
void addWorkFile(const char* name);
void removeWorkFile(const char* name);

}  // namespace kdw
