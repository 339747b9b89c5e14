// Reading a log source as its callers do: a read asked again while the source says "again".
#pragma once

#include <cstddef>
#include <string>

#include "log/log_source.h"

namespace kdw::test {

struct Got {
  std::string bytes;
  int error = 0;
  int agains = 0;      // reads that said "again" on the way
  bool ended = false;  // the last read gave the end
};

// One read of up to n bytes at `at`.
Got readAt(LogSource& source, FileOffset at, std::size_t n);
// n bytes from `at` (fewer at the end), in as many reads as it takes.
Got readSpan(LogSource& source, FileOffset at, std::size_t n);
// Everything from the start, in reads of `block` bytes.
Got readWhole(LogSource& source, std::size_t block = 64 * 1024);

}  // namespace kdw::test
