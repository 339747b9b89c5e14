/*
 * Gathers the distinct beginnings of the words into the patterns for findBytePair: a one-byte word
 * becomes a single, a longer one a pair of its first two bytes. Repeated beginnings take no slot.
 */
#include "log/word_starts.h"

#include <cstring>

namespace kdw {

void WordStarts::add(std::string_view word) {
  if (word.empty()) return;
  const unsigned char first = static_cast<unsigned char>(word[0]);
  // A word of one byte may begin wherever its byte stands.
  for (std::size_t k = 0; k < pairs_.singles; ++k) {
    // Once "E" is a single, "ERROR" needs no pair, as the search already stops at its first byte.
    if (pairs_.single[k][0] == first) return;
  }
  if (word.size() == 1) {
    if (pairs_.singles == BytePairs::kMost) return;
    std::memset(pairs_.single[pairs_.singles++], first, BytePairs::kLanes);
    return;
  }
  const unsigned char second = static_cast<unsigned char>(word[1]);
  for (std::size_t k = 0; k < pairs_.pairs; ++k) {
    if (pairs_.first[k][0] == first && pairs_.second[k][0] == second) return;
  }
  if (pairs_.pairs == BytePairs::kMost) return;
  std::memset(pairs_.first[pairs_.pairs], first, BytePairs::kLanes);
  std::memset(pairs_.second[pairs_.pairs++], second, BytePairs::kLanes);
}

}  // namespace kdw
