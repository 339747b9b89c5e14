// What the readers expect of a log line, byte by byte.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kdw {

inline constexpr std::size_t kLineDigitColumn = 19;  // '1'..'9': the modem line that wrote it
inline constexpr std::size_t kDelimiterColumn = 25;
inline constexpr std::size_t kMessageColumn = 26;

// The modem line digit of a line's text, or 0 when the line is shorter or carries none.
inline char lineDigit(std::string_view text) {
  if (text.size() <= kLineDigitColumn) return '\0';
  const char c = text[kLineDigitColumn];
  return c >= '1' && c <= '9' ? c : '\0';
}

// The first token of a line as strtok(line, " ") finds it, without writing into
// the line: blanks before it are passed over, and only a blank or the NUL ends it
// (a line feed or carriage return is part of the token). Returns where the token
// starts and sets `size`; size 0 when the line holds only blanks.
inline const char* firstToken(const char* line, std::size_t& size) {
  while (*line == ' ') ++line;
  size = std::strcspn(line, " ");
  return line;
}

// Copies the first token of a line into a text field, cut to what the field holds.
template <std::size_t N>
void copyFirstToken(char (&field)[N], const char* line) {
  static_assert(N > 0);
  std::size_t size = 0;
  const char* token = firstToken(line, size);
  if (size > N - 1) size = N - 1;
  std::memcpy(field, token, size);
  field[size] = '\0';
}

}  // namespace kdw
