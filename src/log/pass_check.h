// Long passes over the log (the index, a day's load, a viewer's reads, a search) look
// between their blocks whether the program must stop, so that a termination signal that
// came is acted on at once. The program sets the check; without one nothing is looked at.
#pragma once

namespace kdw {

using PassCheck = void (*)();

// Sets the check and returns the one it replaces.
PassCheck setPassCheck(PassCheck check);
void checkPass();

}  // namespace kdw
