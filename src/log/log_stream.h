// The open stream on the log file, which the indexer, the session loader, the raw log viewer
// and the report read; each positions it before reading.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kdw {

using FileOffset = std::int64_t;

class LogStream {
 public:
  LogStream() = default;
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;
  ~LogStream() { close(); }

  // The stream, or nullptr while the log is closed.
  std::FILE* get() const { return stream_; }
  // Its descriptor, or -1 while the log is closed.
  int fd() const { return stream_ ? fileno(stream_) : -1; }
  // The name the stream was opened by; empty for an adopted stream.
  const std::string& name() const { return name_; }

  // Opens the log "r+b", or "rb" where it may only be read (it must exist and be a regular
  // file; it is only read). False with errno set when it cannot be opened.
  bool open(const char* name);
  void close();
  // When the name now stands for another file than the open one (the log was rotated), opens
  // that file in its place and returns true; otherwise, or when it cannot be opened, keeps the
  // stream.
  bool reopenIfReplaced();
  // Lets a test or a tool read any stream through the log's readers.
  void adopt(std::FILE* stream);

 private:
  void take(std::FILE* stream, std::string name);

  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::string name_;
};

}  // namespace kdw
