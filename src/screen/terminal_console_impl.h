// The terminal console's side of the signal handling: what a crash handler
// may put back with async-signal-safe calls alone (termination.cpp keeps it).
#pragma once

#include <termios.h>

#include <string_view>

namespace kdw {

// The terminal modes to put back on a crash; nullptr when standard input is no terminal.
void setCrashTermios(const termios* saved);
// The bytes written to standard output on a crash (leave the alternate screen,
// show the cursor, plain attributes); cut at 127 bytes, empty writes nothing.
void setCrashRestoreSequence(std::string_view bytes);

}  // namespace kdw
