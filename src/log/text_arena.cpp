/*
 * Cuts pieces one after another from 64 KiB chunks; one too big for the last chunk's rest opens a
 * new chunk.
 */
#include "log/text_arena.h"

namespace kdw {

char* TextArena::take(std::size_t size) {
  if (size > kChunkSize) return nullptr;
  if (kChunkSize - used_ < size) {
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
    used_ = 0;
  }
  char* at = chunks_.back().get() + used_;
  used_ += size;
  return at;
}

void TextArena::clear() {
  chunks_.clear();
  chunks_.shrink_to_fit();
  used_ = kChunkSize;
}

}  // namespace kdw
