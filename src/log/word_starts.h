// Where one of a few words may begin in the lines of a pass: the places where a word's first
// two bytes stand together. One vector pass over the bytes the reader holds finds them; the
// words' first bytes alone are too common in a log (a capital letter a line) to be worth a
// search each.
#pragma once

#include <cstddef>
#include <string_view>

#include "log/held_search.h"
#include "log/vector_scan.h"

namespace kdw {

class WordStarts {
 public:
  static constexpr std::size_t kMostWords = BytePairs::kMost;

  // A word to look for; empty words are not looked for, and words past kMostWords are not.
  void add(std::string_view word);

  // The index in `line` of the first place at index `from` or later and before `end`
  // (from <= end <= line.size) where one of the words may begin, or `end` when there is
  // none. A place found is only a candidate: the caller compares the words there.
  std::size_t in(const LineView& line, std::size_t from, std::size_t end) {
    return held_.in(line, from, end, [this](const char* bytes, std::size_t n) {
      return findBytePair(pairs_, bytes, n);
    });
  }

  // Forgets what was found: call it when the reader moved to other bytes of the file.
  void forget() { held_.forget(); }

 private:
  BytePairs pairs_;
  HeldSearch held_;
};

}  // namespace kdw
