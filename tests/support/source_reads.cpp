/*
 * Reads a log source in single reads, repeated until enough is gathered. readAt asks again at the
 * same offset, without limit, while the source says "again", and counts those answers. readSpan
 * and readWhole join its pieces, the bytes gathered so far giving the next offset; an empty piece
 * stops both, and error and ended come from the last read.
 */
#include "support/source_reads.h"

#include <algorithm>

namespace kdw::test {

Got readAt(LogSource& source, FileOffset at, std::size_t n) {
  Got got;
  std::string buffer(n, '\0');
  for (;;) {
    const SourceRead read = source.read(at, buffer.data(), n);
    if (read.again) {
      ++got.agains;
      continue;
    }
    got.error = read.error;
    got.ended = read.atEnd();
    got.bytes.assign(buffer.data(), read.size);
    return got;
  }
}

Got readSpan(LogSource& source, FileOffset at, std::size_t n) {
  Got got;
  while (got.bytes.size() < n) {
    const Got one = readAt(source, at + FileOffset(got.bytes.size()), n - got.bytes.size());
    got.agains += one.agains;
    got.error = one.error;
    got.ended = one.ended;
    got.bytes += one.bytes;
    if (one.bytes.empty()) break;
  }
  return got;
}

Got readWhole(LogSource& source, std::size_t block) {
  Got got;
  for (;;) {
    const Got one = readAt(source, FileOffset(got.bytes.size()), block);
    got.agains += one.agains;
    got.error = one.error;
    got.ended = one.ended;
    got.bytes += one.bytes;
    if (one.bytes.empty()) return got;
  }
}

}  // namespace kdw::test
