// Room for many short texts of one load, taken in large chunks that never move, so that a
// record can keep a plain pointer to its texts; all of it is given back at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kdw {

class TextArena {
 public:
  static constexpr std::size_t kChunkSize = std::size_t{64} * 1024;

  // `size` bytes (at most kChunkSize) that stay where they are until clear().
  char* take(std::size_t size);
  // Gives every chunk back.
  void clear();
  // The bytes the chunks hold, used or not.
  std::size_t bytes() const { return chunks_.size() * kChunkSize; }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = kChunkSize;  // of the last chunk; full when there is none
};

}  // namespace kdw
