/*
 * One memchr covers all bytes held from the index on; a miss records the offset just past them.
 */
#include "log/next_byte.h"

#include <cstring>

namespace kdw {

void NextByte::search(const LineView& line, std::size_t from) {
  const char* start = line.data + from;
  const void* hit = std::memchr(start, byte_, line.held - from);
  found_ = hit != nullptr;
  from_ = line.offset + FileOffset(from);
  at_ = from_ + FileOffset(found_ ? static_cast<const char*>(hit) - start : line.held - from);
}

}  // namespace kdw
