// Where one byte next stands in the lines of a pass, found with one memchr over all the bytes
// the reader holds rather than one search a line: in a log most lines hold none of the bytes
// looked for, and for those this costs a few compares.
#pragma once

#include <cstddef>

#include "log/line_view.h"
#include "log/log_stream.h"

namespace kdw {

class NextByte {
 public:
  explicit NextByte(char byte = '\0') : byte_(byte) {}

  // The index in `line` of the first `byte` at index `from` or later and before `end`
  // (from <= end <= line.size), or `end` when there is none there.
  std::size_t in(const LineView& line, std::size_t from, std::size_t end) {
    const FileOffset want = line.offset + FileOffset(from);
    const FileOffset stop = line.offset + FileOffset(end);
    if (!(from_ <= want && want <= at_ && (found_ || stop <= at_))) search(line, from);
    return at_ < stop ? std::size_t(at_ - line.offset) : end;
  }

  // Forgets what was found: the next call searches afresh. Call it when the reader moved to
  // other bytes of the file, or read the file again.
  void forget() { from_ = at_ = -1; }

 private:
  // Searches the bytes held from `from` of `line` on.
  void search(const LineView& line, std::size_t from);

  char byte_;
  // No `byte_` stands in [from_, at_) of the file; at_ holds one when `found_`, else it is
  // the end of the bytes searched.
  FileOffset from_ = -1;
  FileOffset at_ = -1;
  bool found_ = false;
};

}  // namespace kdw
