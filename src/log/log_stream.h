// The open log, which the indexer, the session loader, the raw log viewer and the report read:
// one plain file (the mailer's log, which the purge may cut), one archive, or several files
// shown as one history. Every pass reads it through its source; only a plain log has a stdio
// stream as well, for the purge.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kdw {

using FileOffset = std::int64_t;
class LogSource;

class LogStream {
 public:
  LogStream();
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;
  ~LogStream();

  // Where the log's bytes are read; nullptr while the log is closed.
  LogSource* source() const { return source_.get(); }
  // The stream of a log that is one plain file, else nullptr.
  std::FILE* get() const { return stream_; }
  // Its descriptor, or -1 unless the log is one plain file.
  int fd() const { return stream_ ? fileno(stream_) : -1; }
  // The name the log was opened by; of several files, the newest one's (the one the mailer
  // writes). Empty for an adopted stream.
  const std::string& name() const;
  // The files, oldest first, as they are read.
  const std::vector<std::string>& names() const { return names_; }
  // One archive; several files are a history.
  bool compressed() const;
  bool joined() const { return names_.size() > 1; }

  // Opens the log: a plain file "r+b", or "rb" where it may only be read; an archive by its
  // first bytes, whatever its name; several files as one log, in the order of their first dates
  // (a file with no date last: the mailer's new log, still empty). Each must exist and be a
  // regular file. False with errno set when one cannot be opened, its place in `names` in
  // `failed`.
  bool open(const char* name);
  bool open(const std::vector<std::string>& names, std::size_t* failed = nullptr);
  void close();
  // When the name of the newest file now stands for another file than the open one (the log
  // was rotated, an archive made anew), opens the log's names again in its place and returns
  // true; otherwise, or when they cannot be opened, keeps what is open.
  bool reopenIfReplaced();
  // Lets a test or a tool read any stream through the log's readers.
  void adopt(std::FILE* stream);

 private:
  bool openOne(const std::string& name);
  bool openJoined(const std::vector<std::string>& names, std::size_t* failed);
  void takeStream(std::FILE* stream);

  std::unique_ptr<LogSource> source_;
  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::vector<std::string> names_;
};

}  // namespace kdw
