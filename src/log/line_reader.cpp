#include "log/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log/pass_check.h"
#include "log/plain_file_source.h"

namespace kdw {
namespace {

// A block holds at least a line of the longest size in use and the line feed after it.
constexpr std::size_t kMinimumBlock = 4096;

}  // namespace

LineReader::LineReader(LogSource& source, std::size_t blockSize)
    : source_(&source),
      capacity_(std::max(blockSize, kMinimumBlock)),
      block_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

LineReader::LineReader(int fd, std::size_t blockSize)
    : own_(std::make_unique<PlainFileSource>(fd, std::string(),
                                             PlainFileSource::Descriptor::Borrowed)),
      source_(own_.get()),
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
  // A compressed source on its way to a far offset answers "again": the signals are looked at
  // between its steps too.
  SourceRead got;
  do {
    checkPass();
    got = source_->read(at, block_.get() + held_, room);
  } while (got.again);
  if (got.error != 0) error_ = got.error;
  if (got.size == 0) return false;
  held_ += got.size;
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
