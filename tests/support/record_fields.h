// Filling a record's fixed text fields in tests.
#pragma once

#include <cstddef>
#include <string_view>

namespace kdw::test {

// Copies at most N bytes; the NUL follows only when there is room for it.
template <std::size_t N>
void put(char (&field)[N], std::string_view text) {
  const std::size_t n = text.copy(field, N);
  if (n < N) field[n] = '\0';
}

}  // namespace kdw::test
