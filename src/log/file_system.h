// The file-system services that the purge and the pages take: a rename that never replaces,
// a swap of two names, a delete, the opening of a regular file that never blocks, and a file in
// memory.
#pragma once

#include <cstdio>

namespace kdw {

// Renames a file; never replaces an existing one. 0 on success, else an errno value.
int DosMove(const char* oldName, const char* newName);
// Swaps two existing names in one step, so that neither is ever missing.
// 0 on success, else an errno value.
int DosExchange(const char* firstName, const char* secondName);
// Deletes a file. 0 on success, else an errno value.
int DosDelete(const char* name);

// Opens `name` with `flags` (and mode 0644 where it is made) as a regular file, never blocking
// on a pipe or a device at the name; with `mustBeAlone`, a file with other hard links is refused
// too. The descriptor, or -1 with errno set (EISDIR, EINVAL for what is no regular file,
// EMLINK).
int openRegularFileNoWait(const char* name, int flags, bool mustBeAlone = false);

// A file in memory only, for reading and writing ("w+b"), gone when it is closed; nullptr when
// none can be made.
std::FILE* memoryFile(const char* name);

}  // namespace kdw
