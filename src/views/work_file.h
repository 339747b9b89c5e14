// The fixed-name files that the viewers write or read in the current directory.
#pragma once

#include <cstdio>

namespace kdw {

// Creates or empties `name` for reading and writing ("w+b"). A symbolic link,
// a name with other hard links, or anything but a regular file there is left
// untouched: nullptr, as when the file cannot be created.
std::FILE* createWorkFile(const char* name);

// Opens an existing regular file for reading and writing ("r+b"); nullptr when
// it is missing, not writable, or no regular file (a pipe would never end).
std::FILE* openRegularFile(const char* name);

}  // namespace kdw
