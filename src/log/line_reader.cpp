#include "log/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log/pass_check.h"

namespace kdw {
namespace {

// A block holds at least a line of the longest size in use and the line feed after it.
constexpr std::size_t kMinimumBlock = 4096;

BlockRead blockRead = nullptr;

}  // namespace

BlockRead setBlockRead(BlockRead read) {
  const BlockRead previous = blockRead;
  blockRead = read;
  return previous;
}

ssize_t readBlockAt(int fd, void* bytes, std::size_t size, off_t at) {
  ssize_t got;
  do {
    got = blockRead ? blockRead(fd, bytes, size, at) : pread(fd, bytes, size, at);
  } while (got < 0 && errno == EINTR);
  return got;
}

LineReader::LineReader(int fd, std::size_t blockSize)
    : fd_(fd),
      capacity_(std::max(blockSize, kMinimumBlock)),
      block_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void LineReader::seek(FileOffset offset) {
  base_ = offset;
  begin_ = held_ = 0;
  error_ = 0;
  feeds_.forget();
  nul_.forget();
}

bool LineReader::fill() {
  if (begin_ > 0) {
    std::memmove(block_.get(), block_.get() + begin_, held_ - begin_);
    base_ += FileOffset(begin_);
    held_ -= begin_;
    begin_ = 0;
    feeds_.forget();
  }
  const FileOffset at = base_ + FileOffset(held_);
  if (error_ != 0 || base_ < 0 || at >= stop_) return false;
  const std::size_t room =
      std::size_t(std::min<FileOffset>(FileOffset(capacity_ - held_), stop_ - at));
  checkPass();
  const ssize_t got = readBlockAt(fd_, block_.get() + held_, room, off_t(at));
  if (got < 0) error_ = errno != 0 ? errno : EIO;
  if (got <= 0) return false;
  held_ += std::size_t(got);
  return true;
}

bool LineReader::read(char* buffer, std::size_t size) {
  LineView line;
  if (!next(size, line)) return false;
  std::memcpy(buffer, line.data, line.size);
  buffer[line.size] = '\0';
  return true;
}

}  // namespace kdw
