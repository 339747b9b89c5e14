#include "log/compressed_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log/plain_file_source.h"

namespace kdw {

CompressedInput::CompressedInput(int fd)
    : fd_(fd), block_(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize)) {}

void CompressedInput::seek(std::uint64_t offset) {
  base_ = offset;
  begin_ = end_ = 0;
}

long CompressedInput::fill(int& error) {
  if (begin_ > 0) {
    std::memmove(block_.get(), block_.get() + begin_, end_ - begin_);
    base_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == kBlockSize) return 0;
  // Through the block read every file of the log is read by, so that a test can fail it.
  const ssize_t got = readBlockAt(fd_, block_.get() + end_, kBlockSize - end_, off_t(base_ + end_));
  if (got < 0) {
    error = errno;
    return -1;
  }
  end_ += std::size_t(got);
  return long(got);
}

bool CompressedInput::hold(std::size_t n, int& error) {
  error = 0;
  while (held() < n) {
    if (fill(error) <= 0) return false;
  }
  return true;
}

}  // namespace kdw
