// The one home of how a log line is read. A LineReader hands out the lines of a file exactly
// as fgets(buffer, size, stream) would hand them out of a stream at the same position:
//
//  - a line is everything up to and including the next line feed (so a CR LF line keeps both
//    bytes and a bare LF line its one), or its first size - 1 bytes when it is longer; the rest
//    of a longer line comes as the next line;
//  - the last line of the file may lack its line feed; at the end nothing is read;
//  - a NUL byte inside a line is read like any other byte, and the reading goes on to the
//    line feed, but the line's text (what strlen sees, LineView::length) ends at the NUL;
//  - positions are byte offsets from the start of the file; a line read moves the position
//    to just after it.
//
// It reads positioned blocks from the log's source (a plain file read with pread(), an archive,
// several files joined) into one buffer of its own, and finds the line ends with the vector
// scans (LineFeeds); it never moves a descriptor's own offset, so a stdio stream on the same
// descriptor (the log stream) keeps working beside it. A read error ends the reading, and the
// reader says so (error()) until it is positioned again: a pass that took the error for the end
// would index, copy or show a log cut short as if it were whole.
//
// Each user positions it before reading (seek), as the readers of the log stream do. The
// sizes the readers use, each as an fgets of that size:
//   1024  a line of a day, in the indexer and the session loader; the raw log page's Down and
//         PgDn, and its painter (1023 bytes a row);
//    255  a day's first line in the indexer (254 bytes and the line feed);
//    255  the plain painter of the report, help and analyzer pages (254 bytes a row), and
//         the report's scans of a session's lines;
//   1024  the purge's walk over the kept day's counted lines to where the kept part starts.
//
//   LineReader reader(fileno(stream));          // or any descriptor open for reading
//   reader.seek(offset);
//   char line[1024];
//   while (reader.read(line, sizeof line)) ...  // line and position as fgets and ftello give
//
// next() hands out the line without a copy, as a view into the block; the indexer uses it.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>

#include "log/line_feeds.h"
#include "log/line_view.h"
#include "log/log_source.h"
#include "log/log_stream.h"
#include "log/next_byte.h"

namespace kdw {

class LineReader {
 public:
  // Large enough that the kernel's copy dominates the cost of each read (blocks of 32 KiB to
  // 128 KiB index at the same speed), small enough to stay in the caches and below malloc's
  // mapping threshold, so that each pass reuses the heap's memory instead of mapping more.
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  // Reads `source`, which the caller keeps. `blockSize` bounds the longest line handed out: a
  // size above it reads as fgets of blockSize would.
  explicit LineReader(LogSource& source, std::size_t blockSize = kBlockSize);
  // Reads the plain file open at `fd`, which the caller keeps open and closes.
  explicit LineReader(int fd, std::size_t blockSize = kBlockSize);

  // Positions the reader: the next line starts at `offset`. Drops what was held, as fseek
  // drops a stream's buffer, so bytes written since are read as the file now holds them, and
  // forgets a read error.
  void seek(FileOffset offset);
  // 0, or the errno value of the read that ended the reading: nothing more is read until the
  // next seek, and the last line handed out may be one that the error cut short.
  int error() const { return error_; }
  // Just after the last line handed out (or where the reader was positioned).
  FileOffset position() const { return base_ + FileOffset(begin_); }

  // Reads as if the file ended at `end`: a pass over a log that the mailer writes meanwhile
  // then reads a fixed stretch of it.
  void endAt(FileOffset end) { stop_ = end; }

  // The next line of at most size - 1 bytes (size is at least 2), as a view into the block
  // valid until the next call; false at the end of the file.
  bool next(std::size_t size, LineView& line);
  // The next line copied into `buffer` of `size` bytes with a NUL after it, exactly as
  // fgets(buffer, size, stream) fills it; false at the end of the file.
  bool read(char* buffer, std::size_t size);

 private:
  // Moves the held bytes to the front of the block and reads more after them; false when
  // nothing more can be read.
  bool fill();

  std::unique_ptr<LogSource> own_;  // the source of a reader made over a descriptor
  LogSource* source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> block_;
  FileOffset base_ = 0;    // the file offset of block_[0]
  std::size_t begin_ = 0;  // the held bytes not yet handed out: [begin_, held_)
  std::size_t held_ = 0;
  FileOffset stop_ = std::numeric_limits<FileOffset>::max();  // nothing at or after it is read
  int error_ = 0;
  LineFeeds feeds_;
  NextByte nul_{'\0'};
};

inline bool LineReader::next(std::size_t size, LineView& line) {
  if (size < 2) return false;
  const std::size_t most = std::min(size, capacity_) - 1;
  std::size_t searched = 0;  // bytes of the line already searched for its line feed
  std::size_t taken;
  bool cut = false;
  for (;;) {
    const std::size_t held = held_ - begin_;
    const std::size_t span = std::min(held, most);
    const std::size_t feed = feeds_.find(block_.get(), held_, begin_ + searched, begin_ + span);
    if (feed < begin_ + span) {
      taken = feed - begin_ + 1;
      break;
    }
    if (span == most) {
      taken = most;
      break;
    }
    searched = span;
    if (!fill()) {
      if (held == 0) return false;
      taken = held;
      cut = true;
      break;
    }
  }
  line.data = block_.get() + begin_;
  line.size = taken;
  line.held = held_ - begin_;
  line.offset = base_ + FileOffset(begin_);
  line.cutByEnd = cut;
  line.length = nul_.in(line, 0, taken);
  begin_ += taken;
  return true;
}

}  // namespace kdw
