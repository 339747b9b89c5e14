// Opening a file of the log as a source, plain or compressed, by its first bytes.
//
//   OpenedSource opened = openLogSource("orvex.log.2.gz");
//   if (!opened.source) ... strerror(opened.error) ...
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "log/log_source.h"
#include "log/stream_decoder.h"

namespace kdw {

// The compression the first bytes of a file announce (Compression::None for a plain file).
Compression compressionOf(const unsigned char* head, std::size_t size);

// The compression that the first bytes of the file open at `fd` announce; nothing, with errno
// set, when they cannot be read.
std::optional<Compression> compressionOfFile(int fd);
// The source of the archive open at `fd`, which it takes and closes; nullptr, with the
// descriptor closed and errno set, when no decoder can be made.
std::unique_ptr<LogSource> compressedSourceOn(int fd, const std::string& path, Compression format);

struct OpenedSource {
  std::unique_ptr<LogSource> source;  // nullptr when the file cannot be opened
  int error = 0;                      // then the errno value of the failure
};

// Opens the log file `path` for reading as a plain or a compressed source, by its first bytes,
// whatever its name says. The source names the file by `path` in its damage text.
OpenedSource openLogSource(const std::string& path);

}  // namespace kdw
