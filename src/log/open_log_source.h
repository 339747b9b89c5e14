// The one home of opening a file of the log, or any file the program reads or writes by name:
// without blocking, and only when the name stands for a regular file.
//
//   OpenedSource opened = openLogSource("orvex.log.2.gz");
//   if (!opened.source) ... strerror(opened.error) ...
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "log/log_source.h"
#include "log/stream_decoder.h"

namespace kdw {

// Opens `path` with `flags` (O_CLOEXEC added; `mode` for O_CREAT). O_NONBLOCK holds only for
// the open itself, so that a FIFO or a device at the name cannot stall the program before
// fstat turns it away. The descriptor, with the file's stat in `st` when asked; or -1 with
// errno set: EISDIR for a directory, EINVAL for anything else that is no regular file.
int openRegularFile(const char* path, int flags, struct stat* st = nullptr, mode_t mode = 0644);

// The compression the first bytes of a file announce (Compression::None for a plain file).
Compression compressionOf(const unsigned char* head, std::size_t size);

struct OpenedSource {
  std::unique_ptr<LogSource> source;  // nullptr when the file cannot be opened
  int error = 0;                      // then the errno value of the failure
};

// Opens the log file `path` for reading as a plain or a compressed source, by its first bytes,
// whatever its name says. The source names the file by `path` in its damage text.
OpenedSource openLogSource(const std::string& path);

}  // namespace kdw
