// A log that is a plain file: every read is a pread at its offset, as the line reader has always
// read the log. The descriptor's own offset never moves, so a stream on the same descriptor keeps
// working beside it, and reads from several threads at once are safe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "log/log_source.h"

namespace kdw {

// The read of one block. A test puts another in its place, one that fails where it wants;
// returns the one it replaces (pread when none was set).
using BlockRead = ssize_t (*)(int fd, void* bytes, std::size_t size, off_t at);
BlockRead setBlockRead(BlockRead read);
// Reads through the block read in use, as pread does; EINTR is tried again.
ssize_t readBlockAt(int fd, void* bytes, std::size_t size, off_t at);

class PlainFileSource final : public LogSource {
 public:
  enum class Descriptor { Owned, Borrowed };

  // Reads `fd`, which the source closes when it owns it. `name` names the file in messages.
  PlainFileSource(int fd, std::string name, Descriptor kept = Descriptor::Owned);
  ~PlainFileSource() override;
  PlainFileSource(const PlainFileSource&) = delete;
  PlainFileSource& operator=(const PlainFileSource&) = delete;

  SourceRead read(FileOffset at, char* buffer, std::size_t n) override;
  // The file's size now (0 when fstat fails); always complete, though the mailer may append.
  SourceSize size() const override;
  bool compressed() const override { return false; }
  std::string damage() const override { return {}; }
  FileIdentity identity() const override;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  int fd_;
  std::string name_;
  Descriptor kept_;
};

}  // namespace kdw
