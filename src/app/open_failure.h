// The system's reason, on standard error, when a file of start-up cannot be opened or read, or
// an archive of the log is damaged.
#pragma once

#include <string>

namespace kdw {

// Prints "kdw2: <path>: <reason>" and a line end to standard error, the path
// made printable. `error` is the errno of the failed open; a pipe, socket or
// device at the path is named as no regular file.
void reportOpenFailure(const std::string& path, int error);
// Prints "kdw2: <path>: <reason>" for a read of the open file that failed with `error`.
void reportReadFailure(const std::string& path, int error);
// Prints "kdw2: <line>" for each line of a log source's damage ("<path>: <reason>"): the files
// whose end came early, of which what could be read is shown.
void reportDamage(const std::string& damage);

}  // namespace kdw
