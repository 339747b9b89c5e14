/*
 * Serves lines and blocks to a pager from one LogSource, which either wraps the descriptor of a
 * caller's stdio stream or is the log's own. Two offsets are kept: at_ for the text and streamAt_
 * for where the stream was last seen. Seeking and line reading start with position(), which
 * reconciles the two, while readBlock leaves both alone. One of the attach calls must come before
 * reading, as there is no source or reader until then.
 */
#include "views/viewed_text.h"

#include <unistd.h>

#include <cerrno>

#include "log/pass_check.h"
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
  if (!reader_ || fd != readerFd_ || source_ != streamSource_.get()) {
    streamSource_ =
        std::make_unique<PlainFileSource>(fd, std::string(), PlainFileSource::Descriptor::Borrowed);
    source_ = streamSource_.get();
    reader_ = std::make_unique<LineReader>(*source_, kViewBlock);
    readerFd_ = fd;
  }
  // Read afresh: the descriptor may name another file than at the last opening.
  reader_->seek(-1);
  at_ = streamAt_ = ftello(stream_);
}

void ViewedText::attach(LogSource& source) {
  stream_ = nullptr;
  if (!reader_ || source_ != &source) {
    source_ = &source;
    reader_ = std::make_unique<LineReader>(source, kViewBlock);
    readerFd_ = -1;
  }
  reader_->seek(-1);
  at_ = streamAt_ = 0;
}

FileOffset ViewedText::position() {
  // Someone moved the stream since: its position is the text's.
  if (stream_) {
    const FileOffset streamAt = ftello(stream_);
    // With streamAt_ at 100 and lines read up to 180, ftello still gives 100 and at_ stays 180;
    // had the caller moved the stream to 300, both would become 300.
    if (streamAt != streamAt_) at_ = streamAt_ = streamAt;
  }
  return at_;
}

void ViewedText::seek(FileOffset offset) {
  position();
  at_ = offset;
  // streamAt_ changes only when fseeko succeeds; after a failure it still matches the stream, so
  // the next position() keeps the offset asked for.
  if (stream_ && at_ != streamAt_ && fseeko(stream_, at_, SEEK_SET) == 0) streamAt_ = at_;
}

FileOffset ViewedText::seekEnd() {
  if (!stream_) return at_ = source_ ? source_->size().bytes : 0;
  fseeko(stream_, 0, SEEK_END);
  at_ = streamAt_ = ftello(stream_);
  return at_;
}

bool ViewedText::readLine(char* line, int size) {
  const FileOffset from = position();
  if (reader_->position() != from) reader_->seek(from);
  // Fewer than two bytes cannot hold a character and the NUL.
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
    const SourceRead read = source_->read(offset + FileOffset(got), block + got, size - got);
    // Nothing was added to `got`, so the same offset is asked for again after checkPass().
    if (read.again) {
      checkPass();
      continue;
    }
    if (read.error != 0) error_ = read.error;
    if (read.size == 0) break;
    got += read.size;
  }
  return got;
}

}  // namespace kdw
