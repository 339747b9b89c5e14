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
  static constexpr std::size_t kNone = SIZE_MAX;

  // Adds a word to look for, the next index of at[] in find(); at most kMost.
  void add(std::string_view word);
  std::size_t size() const { return count_; }
  // Forgets the places found: call it when the reader was positioned again.
  void forget() {
    base_ = -1;
    chunks_ = 0;
  }

  // The index in the line's text (its `length` bytes) where each word first stands, as a
  // substring search finds it (an empty word at 0), or kNone. Lines are asked in the order of
  // the file, within one positioning of their reader.
  void find(const LineView& line, std::size_t* at);

 private:
  // Bit i set where a word may begin at index from + i of the line, for `count` places that
  // lie in one mask (1 to 64).
  std::uint64_t places(const LineView& line, std::size_t from, std::size_t count);

  static constexpr std::size_t kChunks = 64;  // masks made at once: 4 KiB of bytes
  static constexpr std::size_t kGroups = 8;   // the bits of a nibble table entry

  std::string_view words_[kMost];
  std::size_t count_ = 0;
  std::uint16_t byFirst_[256] = {};  // the words that begin with each byte
  std::uint32_t sought_ = 0;         // the words that are not empty
  std::size_t blank_[kMost];         // what find() starts from: 0 for an empty word
  unsigned char firsts_[256] = {};   // the first bytes seen, each byte's group is its rank
  std::size_t firstCount_ = 0;
  NibblePairs pairs_;
  std::uint64_t masks_[kChunks];
  FileOffset base_ = -1;  // masks_ holds the places [base_, base_ + 64 * chunks_) of the file
  std::size_t chunks_ = 0;
};

}  // namespace kdw
