// The four words that count a session in the day index, found in the lines of one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "log/line_view.h"
#include "log/word_starts.h"

namespace kdw {

class SessionWords {
 public:
  // The words in force: those of the KeywordSet when the pass begins.
  SessionWords();

  // How many of the words the line's text holds, each counted once however often it occurs,
  // exactly as four substring searches of the text would count them. Lines are asked in the
  // order of the file, within one positioning of their reader.
  std::uint32_t countIn(const LineView& line) {
    const std::size_t at = starts_.in(line, 0, line.length);
    return at == line.length ? empty_ : countFrom(line, at);
  }

 private:
  static constexpr std::size_t kWords = 4;
  // The words found from the first place at which one of them may begin.
  std::uint32_t countFrom(const LineView& line, std::size_t at);

  std::string_view words_[kWords];  // the words that are not empty
  std::size_t count_ = 0;
  std::uint32_t empty_ = 0;  // empty words: a substring search finds them in every line
  WordStarts starts_;        // only where one of the words may begin are they compared
};

}  // namespace kdw
