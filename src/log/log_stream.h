// The one open stream on the log file, shared by the indexer, the session
// loader, the raw log viewer and the report; each positions it before reading.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kdw {

using FileOffset = std::int64_t;

// The stream, or nullptr while the log is closed.
std::FILE* logStream();
// Opens the log "r+b", or "rb" where it may only be read (it must exist and be
// a regular file; it is only read). False with errno set when it cannot be opened.
bool openLogStream(const char* name);
void closeLogStream();
// The name the stream was opened by; empty for an adopted stream.
const std::string& logStreamName();
// When the name now stands for another file than the open one (the log was rotated), opens that
// file in its place and returns true; otherwise, or when it cannot be opened, keeps the stream.
bool reopenLogStreamIfReplaced();

// Lets a test or a tool read any stream through the log's readers.
void adoptLogStream(std::FILE* stream);

}  // namespace kdw
