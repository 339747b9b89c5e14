/*
 * Prepares the tables that find() works with and refills its masks. add() enters a word's first
 * two bytes into the nibble tables and its first eight into heads_ for the full comparison. Add
 * the words before the first find(), as masks already made know nothing of a later one.
 */
#include "log/line_keywords.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kdw {
namespace {

void setLanes(unsigned char (&table)[NibblePairs::kLanes], std::size_t nibble, unsigned char bit) {
  table[nibble] |= bit;
  table[nibble + 16] |= bit;
}

}  // namespace

void LineKeywords::add(std::string_view word) {
  if (count_ == kMost) return;
  const std::size_t w = count_++;
  // Only the view is kept, so the word's bytes must outlive this object.
  words_[w] = word;
  const std::size_t head = std::min<std::size_t>(word.size(), 8);
  std::memcpy(&heads_[w], word.data(), head);
  unsigned char mask[8] = {};
  std::memset(mask, 0xff, head);
  std::memcpy(&headMasks_[w], mask, 8);
  if (word.empty()) {
    empty_ |= 1u << w;
    return;
  }
  sought_ |= 1u << w;
  const auto first = static_cast<unsigned char>(word[0]);
  byFirst_[first] |= std::uint16_t(1u << w);
  std::size_t rank = 0;
  while (rank < firstCount_ && firsts_[rank] != first) ++rank;
  if (rank == firstCount_) firsts_[firstCount_++] = first;
  // The ninth distinct first byte shares a bit with the first one, so a mask may mark places where
  // no word begins; find() rules these out through byFirst_ and standsAt().
  const auto bit = static_cast<unsigned char>(1u << (rank % kGroups));
  setLanes(pairs_.low1, first & 15, bit);
  setLanes(pairs_.high1, first >> 4, bit);
  if (word.size() == 1) {
    // Any byte may follow a word of one byte.
    for (std::size_t n = 0; n < 16; ++n) {
      setLanes(pairs_.low2, n, bit);
      setLanes(pairs_.high2, n, bit);
    }
    return;
  }
  const auto second = static_cast<unsigned char>(word[1]);
  setLanes(pairs_.low2, second & 15, bit);
  setLanes(pairs_.high2, second >> 4, bit);
}

std::uint64_t LineKeywords::placesAfresh(const LineView& line, std::size_t from,
                                         std::size_t count) {
  // The masks read one byte past their last chunk.
  const std::size_t held = line.held - from;
  if (held <= 64) {
    // The last bytes held: each place whose byte begins a word.
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < count; ++i)
      bits |= std::uint64_t(byFirst_[static_cast<unsigned char>(line.data[from + i])] != 0) << i;
    return bits;
  }
  // One byte must follow the last chunk: 129 held bytes give two chunks, 128 only one.
  chunks_ = std::min(kChunks, (held - 1) / 64);
  nibblePairMasks(pairs_, line.data + from, chunks_, masks_);
  base_ = line.offset + FileOffset(from);
  return places(line, from, count);
}

}  // namespace kdw
