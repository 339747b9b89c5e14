#include "log/line_keywords.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kdw {
namespace {

// Compared in place: a memcmp call costs more than the few bytes of a word.
bool startsWith(const char* text, std::size_t size, std::string_view word) {
  if (word.size() > size) return false;
  std::size_t i = 0;
  while (i < word.size() && text[i] == word[i]) ++i;
  return i == word.size();
}

void setLanes(unsigned char (&table)[NibblePairs::kLanes], std::size_t nibble, unsigned char bit) {
  table[nibble] |= bit;
  table[nibble + 16] |= bit;
}

}  // namespace

void LineKeywords::add(std::string_view word) {
  if (count_ == kMost) return;
  const std::size_t w = count_++;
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
  chunks_ = std::min(kChunks, (held - 1) / 64);
  nibblePairMasks(pairs_, line.data + from, chunks_, masks_);
  base_ = line.offset + FileOffset(from);
  return places(line, from, count);
}

bool LineKeywords::standsAt(std::size_t w, const LineView& line, std::size_t p,
                            std::size_t end) const {
  const std::string_view word = words_[w];
  if (word.size() > end - p) return false;
  if (line.held - p < 8) return startsWith(line.data + p, end - p, word);
  // Eight bytes at once: the line's block holds them, though they may pass its end.
  std::uint64_t bytes;
  std::memcpy(&bytes, line.data + p, 8);
  if ((bytes & headMasks_[w]) != heads_[w]) return false;
  return word.size() <= 8 || startsWith(line.data + p + 8, end - p - 8, word.substr(8));
}

std::uint32_t LineKeywords::find(const LineView& line, std::size_t* at) {
  std::uint32_t found = empty_;
  for (std::uint32_t e = empty_; e != 0; e &= e - 1) at[std::countr_zero(e)] = 0;
  std::uint32_t left = sought_;
  const std::size_t end = line.length;
  // The words at the places of `bits`, bit i standing for index from + i.
  const auto take = [&](std::uint64_t bits, std::size_t from) {
    for (; bits != 0 && left != 0; bits &= bits - 1) {
      const std::size_t p = from + std::size_t(std::countr_zero(bits));
      std::uint32_t maybe = byFirst_[static_cast<unsigned char>(line.data[p])] & left;
      while (maybe != 0) {
        const std::size_t w = std::size_t(std::countr_zero(maybe));
        maybe &= maybe - 1;
        if (!standsAt(w, line, p, end)) continue;
        at[w] = p;
        found |= 1u << w;
        left &= ~(1u << w);
      }
    }
  };
  // Most lines are shorter than a mask: their places are taken from the one or two masks they
  // lie in at once.
  const FileOffset first = line.offset - base_;
  if (end <= 64 && first >= 0 && std::uint64_t(first) + end <= 64 * chunks_) {
    if (end == 0) return found;
    const auto rel = std::size_t(first);
    const std::size_t shift = rel % 64;
    std::uint64_t bits = masks_[rel / 64] >> shift;
    if (shift != 0 && shift + end > 64) bits |= masks_[rel / 64 + 1] << (64 - shift);
    if (end < 64) bits &= (std::uint64_t(1) << end) - 1;
    take(bits, 0);
    return found;
  }
  for (std::size_t from = 0; left != 0 && from < end;) {
    // The places of one mask, or of the rest of the line in it.
    const FileOffset rel = line.offset + FileOffset(from) - base_;
    const std::size_t inMask = rel >= 0 ? 64 - std::size_t(std::uint64_t(rel) % 64) : 64;
    const std::size_t count = std::min(inMask, end - from);
    take(places(line, from, count), from);
    from += count;
  }
  return found;
}

}  // namespace kdw
