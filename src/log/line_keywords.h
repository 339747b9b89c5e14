// Where each of a dozen words first stands in the lines of a pass, found in one pass over the
// bytes rather than one substring search a word: the places where a word's first two bytes may
// stand are found 64 bytes at a time, and the words are compared only there.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace kdw
