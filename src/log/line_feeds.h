// The line feeds of a reader's block, found 64 bytes at a time as the bits of a mask, a stretch
// of masks at once: a memchr call a line of 55 bytes costs more in its start than in its search.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kdw {

class LineFeeds {
 public:
  // The index of the first line feed in block[from, end), or `end` when there is none; the
  // first `held` bytes of the block are valid, and end <= held.
  std::size_t find(const char* block, std::size_t held, std::size_t from, std::size_t end) {
    // A line is shorter than 64 bytes as a rule: its feed stands in the chunk it begins in or
    // in the next, and which of the two is chosen without a branch.
    const std::size_t chunk = from / 64;
    if (chunk >= first_ && chunk + 1 < last_) {
      const std::uint64_t here = masks_[chunk - first_] & (~std::uint64_t(0) << (from % 64));
      const std::uint64_t next = masks_[chunk + 1 - first_];
      if ((here | next) != 0) {
        const std::size_t inHere = chunk * 64 + std::size_t(std::countr_zero(here));
        const std::size_t inNext = chunk * 64 + 64 + std::size_t(std::countr_zero(next));
        return std::min(here != 0 ? inHere : inNext, end);
      }
    }
    return findFurther(block, held, from, end);
  }

  // Call it when the block's bytes moved or were read anew.
  void forget() { first_ = last_ = 0; }

 private:
  static constexpr std::size_t kChunks = 64;  // masks made at once: 4 KiB of bytes

  // find() for a line that its two chunks do not end, or outside the masks made.
  std::size_t findFurther(const char* block, std::size_t held, std::size_t from, std::size_t end);
  // Makes the masks of the whole chunks from `chunk` on; false when the held bytes have none.
  bool search(const char* block, std::size_t held, std::size_t chunk);
  // The last bytes held, too few for a whole chunk.
  static std::size_t findInTail(const char* block, std::size_t from, std::size_t end);

  std::uint64_t masks_[kChunks];
  std::size_t first_ = 0;  // masks_ holds the chunks [first_, last_) of the block
  std::size_t last_ = 0;
};

}  // namespace kdw
