// The terminal given back on every way out. A termination signal only sets a
// flag (and wakes a key wait through a pipe); the key waits (and long work)
// look at it, and the process then restores the terminal, removes the work
// files and ends with the signal's usual status, all outside the handler.
#pragma once

#include <termios.h>

#include <csignal>
#include <span>
#include <string_view>

namespace kdw {

// Every signal whose default ends the process, the real-time ones too, but SIGKILL and
// SIGSTOP (which cannot be caught), the crash signals (handled where they come), and
// SIGXFSZ. That one ends the program in the same way, but stays out of this list, so that
// holding the list back leaves it free to be ignored: the purge sees a file-size limit as a
// failed write, and a held SIGXFSZ would end the program once the purge lets go.
extern const std::span<const int> kTerminationSignals;

// Installs the handlers for the termination signals and the crash signals.
void installSignalHandlers();
// The signal that came and has not been acted on yet, or 0.
int pendingTerminationSignal();
// When a termination signal came: restore, remove the work files, end with it.
void checkTermination();

// Becomes readable when a termination signal came, or another signal handed to
// wakeWaitsOnSignal: a wait that blocks polls it beside its own descriptors, so that it needs no
// timeout to see a signal that came just before it began. -1 before installSignalHandlers.
int signalWakeFd();
// Empties it; the wait that it woke then looks at what the signal did.
void drainSignalWake();
// Makes `signal` wake the waits too, after the handler it has now (ncurses' own, for a resize)
// has run. Once for each signal; a signal left at its default or ignored is only woken for.
void wakeWaitsOnSignal(int signal);

// Restores the terminal; set by the terminal backend (nullptr: nothing to restore).
using RestoreHook = void (*)();
void setRestoreHook(RestoreHook hook);

// Files that a signal removes before the process ends (the session report).
void addWorkFile(const char* name);
void removeWorkFile(const char* name);

// What a crash handler may put back with async-signal-safe calls alone, set by the terminal
// backend. The terminal modes to put back on a crash; nullptr when standard input is no
// terminal.
void setCrashTermios(const termios* saved);
// The bytes written to standard output on a crash (leave the alternate screen, show the
// cursor, plain attributes); cut at 127 bytes, empty writes nothing.
void setCrashRestoreSequence(std::string_view bytes);

}  // namespace kdw
