// Where each of a dozen words first stands in the lines of a pass, found in one pass over the
// bytes rather than one substring search a word: the places where a word's first two bytes may
// stand are found 64 bytes at a time, and the words are compared only there.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "log/line_view.h"
#include "log/log_stream.h"
#include "log/vector_scan.h"

namespace kdw {

class LineKeywords {
 public:
  static constexpr std::size_t kMost = 16;

  // Adds a word to look for, the next index of at[] in find(); at most kMost.
  void add(std::string_view word);
  std::size_t size() const { return count_; }
  // Forgets the places found: call it when the reader was positioned again.
  void forget() {
    base_ = -1;
    chunks_ = 0;
  }

  // Where each word first stands in the line's text (its `length` bytes), as a substring search
  // finds it (an empty word at 0): bit w of the result is set for each word w found, and at[w]
  // is set to its index only for those. Lines are asked in the order of the file, within one
  // positioning of their reader.
  std::uint32_t find(const LineView& line, std::size_t* at);

 private:
  // Bit i set where a word may begin at index from + i of the line, for `count` places that
  // lie in one mask (1 to 64).
  std::uint64_t places(const LineView& line, std::size_t from, std::size_t count) {
    const FileOffset rel = line.offset + FileOffset(from) - base_;
    if (rel < 0 || rel >= FileOffset(64 * chunks_)) return placesAfresh(line, from, count);
    const std::uint64_t bits = masks_[std::size_t(rel) / 64] >> (std::size_t(rel) % 64);
    return count == 64 ? bits : bits & ((std::uint64_t(1) << count) - 1);
  }
  // The same where the masks do not hold the place: makes them from it on.
  std::uint64_t placesAfresh(const LineView& line, std::size_t from, std::size_t count);

  static constexpr std::size_t kChunks = 64;  // masks made at once: 4 KiB of bytes
  static constexpr std::size_t kGroups = 8;   // the bits of a nibble table entry

  // Whether word w stands at index p of the line, within its first `end` bytes.
  bool standsAt(std::size_t w, const LineView& line, std::size_t p, std::size_t end) const;

  std::string_view words_[kMost];
  std::uint64_t heads_[kMost] = {};      // each word's first 8 bytes, as a load finds them
  std::uint64_t headMasks_[kMost] = {};  // the bits of those that the word has
  std::size_t count_ = 0;
  std::uint16_t byFirst_[256] = {};  // the words that begin with each byte
  std::uint32_t sought_ = 0;         // the words that are not empty
  std::uint32_t empty_ = 0;          // the empty words, found at 0 in every line
  unsigned char firsts_[256] = {};   // the first bytes seen, each byte's group is its rank
  std::size_t firstCount_ = 0;
  NibblePairs pairs_;
  std::uint64_t masks_[kChunks];
  FileOffset base_ = -1;  // masks_ holds the places [base_, base_ + 64 * chunks_) of the file
  std::size_t chunks_ = 0;
};

// Inline, as the loader asks it for every line.
namespace keyword_detail {
// Compared in place: a memcmp call costs more than the few bytes of a word.
inline bool startsWith(const char* text, std::size_t size, std::string_view word) {
  if (word.size() > size) return false;
  std::size_t i = 0;
  while (i < word.size() && text[i] == word[i]) ++i;
  return i == word.size();
}
}  // namespace keyword_detail

inline bool LineKeywords::standsAt(std::size_t w, const LineView& line, std::size_t p,
                                   std::size_t end) const {
  const std::string_view word = words_[w];
  if (word.size() > end - p) return false;
  if (line.held - p < 8) return keyword_detail::startsWith(line.data + p, end - p, word);
  // Eight bytes at once: the line's block holds them, though they may pass its end.
  std::uint64_t bytes;
  std::memcpy(&bytes, line.data + p, 8);
  if ((bytes & headMasks_[w]) != heads_[w]) return false;
  return word.size() <= 8 ||
         keyword_detail::startsWith(line.data + p + 8, end - p - 8, word.substr(8));
}

inline std::uint32_t LineKeywords::find(const LineView& line, std::size_t* at) {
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
