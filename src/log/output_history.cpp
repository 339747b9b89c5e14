#include "log/output_history.h"

#include <algorithm>
#include <cstring>

namespace kdw {

OutputHistory::OutputHistory(std::size_t capacity) : capacity_(capacity) {}

void OutputHistory::reset(FileOffset at) {
  end_ = at;
  filled_ = 0;
}

void OutputHistory::release() {
  ring_.reset();
  filled_ = 0;
}

std::size_t OutputHistory::copy(FileOffset at, char* out, std::size_t n) const {
  if (!holds(at) || n == 0) return 0;
  n = std::min(n, std::size_t(end_ - at));
  const std::size_t from = indexOf(at);
  const std::size_t first = std::min(n, capacity_ - from);
  std::memcpy(out, ring_.get() + from, first);
  std::memcpy(out + first, ring_.get(), n - first);
  return n;
}

std::vector<unsigned char> OutputHistory::last(std::size_t n) const {
  n = std::min(n, filled_);
  if (n == 0) return {};
  std::vector<unsigned char> bytes(n);
  copy(end_ - FileOffset(n), reinterpret_cast<char*>(bytes.data()), n);
  return bytes;
}

unsigned char* OutputHistory::space(std::size_t most, std::size_t& room) {
  // Made at the first write: a source that is opened and never read costs nothing.
  if (!ring_) ring_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
  const std::size_t at = indexOf(end_);
  room = std::min(most, capacity_ - at);
  // The room may hold the oldest bytes: they are given up now, not at commit(), since a
  // decoder that fails may have written more of it than it says (libbz2 does).
  filled_ = std::min(filled_, capacity_ - room);
  return ring_.get() + at;
}

void OutputHistory::commit(std::size_t n) {
  end_ += FileOffset(n);
  filled_ = std::min(capacity_, filled_ + n);
}

void OutputHistory::append(const unsigned char* bytes, std::size_t n) {
  while (n > 0) {
    std::size_t room;
    unsigned char* to = space(n, room);
    std::memcpy(to, bytes, room);
    commit(room);
    bytes += room;
    n -= room;
  }
}

}  // namespace kdw
