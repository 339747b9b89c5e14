/*
 * Carries on the search that find() could not settle from two masks: it walks chunk by chunk,
 * makes new masks when a chunk lies outside those held, and turns to memchr once no whole chunk is
 * left.
 */
#include "log/line_feeds.h"

#include <cstring>

#include "log/vector_scan.h"

namespace kdw {

std::size_t LineFeeds::findFurther(const char* block, std::size_t held, std::size_t from,
                                   std::size_t end) {
  while (from < end) {
    const std::size_t chunk = from / 64;
    if ((chunk < first_ || chunk >= last_) && !search(block, held, chunk)) {
      return findInTail(block, from, end);
    }
    // Drops the feeds before `from`: for 70, chunk 1 loses its bits 0 to 5.
    const std::uint64_t feeds = masks_[chunk - first_] & (~std::uint64_t(0) << (from % 64));
    if (feeds != 0) return std::min(chunk * 64 + std::size_t(std::countr_zero(feeds)), end);
    from = (chunk + 1) * 64;
  }
  return end;
}

bool LineFeeds::search(const char* block, std::size_t held, std::size_t chunk) {
  const std::size_t chunks = std::min(held / 64, chunk + kChunks);
  // With 100 bytes held only chunk 0 is whole, so chunk 1 is refused.
  if (chunk >= chunks) return false;
  lineFeedMasks(block + 64 * chunk, chunks - chunk, masks_);
  first_ = chunk;
  last_ = chunks;
  return true;
}

std::size_t LineFeeds::findInTail(const char* block, std::size_t from, std::size_t end) {
  const void* feed = std::memchr(block + from, '\n', end - from);
  return feed ? std::size_t(static_cast<const char*>(feed) - block) : end;
}

}  // namespace kdw
