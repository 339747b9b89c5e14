// What the readers expect of a log line, byte by byte.
#pragma once

#include <cstddef>
#include <cstring>

namespace kdw {

inline constexpr std::size_t kLineDigitColumn = 19;  // '1'..'9': the modem line that wrote it
inline constexpr std::size_t kDelimiterColumn = 25;
inline constexpr std::size_t kMessageColumn = 26;

// The modem line digit of a line, or 0 when the line is shorter or carries none.
inline char lineDigit(const char* line) {
  if (std::strlen(line) <= kLineDigitColumn) return 0;
  const char c = line[kLineDigitColumn];
  return c >= '1' && c <= '9' ? c : 0;
}

}  // namespace kdw
