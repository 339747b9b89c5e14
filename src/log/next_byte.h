// Where one byte next stands in the lines of a pass, found with one memchr over all the bytes
// the reader holds rather than one search a line.
#pragma once

#include <cstddef>
#include <cstring>

#include "log/held_search.h"

namespace kdw {

class NextByte {
 public:
  explicit NextByte(char byte = '\0') : byte_(byte) {}

  // The index in `line` of the first `byte` at index `from` or later and before `end`
  // (from <= end <= line.size), or `end` when there is none there.
  std::size_t in(const LineView& line, std::size_t from, std::size_t end) {
    return held_.in(line, from, end, [this](const char* bytes, std::size_t n) {
      const void* hit = std::memchr(bytes, byte_, n);
      return hit ? std::size_t(static_cast<const char*>(hit) - bytes) : n;
    });
  }

  // Forgets what was found: call it when the reader moved to other bytes of the file.
  void forget() { held_.forget(); }

 private:
  char byte_;
  HeldSearch held_;
};

}  // namespace kdw
