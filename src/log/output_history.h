// The last decompressed bytes of an archive, kept in a ring: a read a little behind the
// decoder (a viewer's step back, a line read again) is a copy instead of a decompression from
// an access point, and a gzip point takes its window from here.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "log/log_stream.h"

namespace kdw {

class OutputHistory {
 public:
  explicit OutputHistory(std::size_t capacity);

  // Empties the ring; the next byte written is the one at `at`.
  void reset(FileOffset at);
  // Empties the ring and gives its memory back until the next write.
  void release();
  FileOffset begin() const { return end_ - FileOffset(filled_); }
  FileOffset end() const { return end_; }
  bool holds(FileOffset at) const { return at >= begin() && at < end_; }

  // Copies up to n held bytes from `at` (which the ring holds) and returns how many.
  std::size_t copy(FileOffset at, char* out, std::size_t n) const;
  // The last n held bytes (all of them when fewer are held).
  std::vector<unsigned char> last(std::size_t n) const;

  // Room for the next bytes, in one piece: at most `most` bytes, which the oldest bytes leave
  // at once. commit() keeps what was written there.
  unsigned char* space(std::size_t most, std::size_t& room);
  void commit(std::size_t n);
  void append(const unsigned char* bytes, std::size_t n);

 private:
  std::size_t indexOf(FileOffset at) const { return std::size_t(at % FileOffset(capacity_)); }

  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> ring_;
  FileOffset end_ = 0;      // the offset after the newest byte
  std::size_t filled_ = 0;  // bytes held, at most capacity_
};

}  // namespace kdw
