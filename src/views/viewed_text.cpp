#include "views/viewed_text.h"

#include <unistd.h>

#include <cerrno>

#include "log/plain_file_source.h"

namespace kdw {
namespace {

// A page of the longest lines (24 rows of 1023 bytes) in one read.
constexpr std::size_t kViewBlock = std::size_t{32} * 1024;

}  // namespace

void ViewedText::attach(std::FILE* stream) {
  stream_ = stream;
  std::fflush(stream_);
  const int fd = fileno(stream_);
  if (!reader_ || fd != readerFd_) {
    reader_ = std::make_unique<LineReader>(fd, kViewBlock);
    readerFd_ = fd;
  }
  // Read afresh: the descriptor may name another file than at the last opening.
  reader_->seek(-1);
  at_ = streamAt_ = ftello(stream_);
}

FileOffset ViewedText::position() {
  // Someone moved the stream since: its position is the text's.
  const FileOffset streamAt = ftello(stream_);
  if (streamAt != streamAt_) at_ = streamAt_ = streamAt;
  return at_;
}

void ViewedText::seek(FileOffset offset) {
  position();
  at_ = offset;
  if (at_ != streamAt_ && fseeko(stream_, at_, SEEK_SET) == 0) streamAt_ = at_;
}

FileOffset ViewedText::seekEnd() {
  fseeko(stream_, 0, SEEK_END);
  at_ = streamAt_ = ftello(stream_);
  return at_;
}

bool ViewedText::readLine(char* line, int size) {
  const FileOffset from = position();
  if (reader_->position() != from) reader_->seek(from);
  if (size < 2) return false;
  if (!reader_->read(line, std::size_t(size))) {
    if (reader_->error() != 0) error_ = reader_->error();
    return false;
  }
  at_ = reader_->position();
  return true;
}

std::size_t ViewedText::readBlock(FileOffset offset, char* block, std::size_t size) {
  std::size_t got = 0;
  while (got < size && offset >= 0) {
    const ssize_t n =
        readBlockAt(fileno(stream_), block + got, size - got, off_t(offset) + off_t(got));
    if (n < 0) error_ = errno;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  return got;
}

}  // namespace kdw
