// What a search forward through the bytes a line reader holds last found, so that the lines
// after it ask again only past it: in a log most lines hold nothing looked for, and for those
// this costs a few compares instead of a search a line.
#pragma once

#include <cstddef>

#include "log/line_view.h"
#include "log/log_stream.h"

namespace kdw {

class HeldSearch {
 public:
  // The index in `line` of the first hit at index `from` or later and before `end`
  // (from <= end <= line.size), or `end` when there is none there. `search(bytes, n)` looks
  // afresh through the n bytes held from `from` on and gives its first hit's index, or n.
  template <class Search>
  std::size_t in(const LineView& line, std::size_t from, std::size_t end, Search search) {
    const FileOffset want = line.offset + FileOffset(from);
    const FileOffset stop = line.offset + FileOffset(end);
    if (!(from_ <= want && want <= at_ && (found_ || stop <= at_))) {
      const std::size_t n = line.held - from;
      const std::size_t hit = search(line.data + from, n);
      found_ = hit < n;
      from_ = want;
      at_ = want + FileOffset(hit);
    }
    return at_ < stop ? std::size_t(at_ - line.offset) : end;
  }

  // Forgets what was found: the next call searches afresh. Call it when the reader moved to
  // other bytes of the file, or read the file again.
  void forget() { from_ = at_ = -1; }

 private:
  // Nothing was found in [from_, at_) of the file; at_ is a hit when `found_`, else the end
  // of the bytes searched.
  FileOffset from_ = -1;
  FileOffset at_ = -1;
  bool found_ = false;
};

}  // namespace kdw
