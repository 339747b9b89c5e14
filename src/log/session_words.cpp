#include "log/session_words.h"

#include "log/keyword_set.h"

namespace kdw {
namespace {

// The words that count a session, in the order they are tested.
constexpr Keyword kSessionKeywords[] = {Keyword::Done, Keyword::Human, Keyword::Voice,
                                        Keyword::Other};

// Whether the `size` bytes at `text` begin with the word: compared in place, since a memcmp
// call costs more than the few bytes of a word.
bool startsWith(const char* text, std::size_t size, std::string_view word) {
  if (word.size() > size) return false;
  std::size_t i = 0;
  while (i < word.size() && text[i] == word[i]) ++i;
  return i == word.size();
}

}  // namespace

SessionWords::SessionWords() {
  for (const Keyword k : kSessionKeywords) {
    const std::string_view word = keyword(k);
    if (word.empty()) {
      ++empty_;
      continue;
    }
    words_[count_++] = word;
    starts_.add(word);
  }
}

std::uint32_t SessionWords::countFrom(const LineView& line, std::size_t at) {
  std::uint32_t count = empty_;
  const std::size_t end = line.length;
  bool found[kWords] = {};
  std::size_t left = count_;
  for (; at < end && left > 0; at = starts_.in(line, at + 1, end)) {
    for (std::size_t w = 0; w < count_; ++w) {
      const std::string_view word = words_[w];
      if (found[w] || !startsWith(line.data + at, end - at, word)) continue;
      found[w] = true;
      ++count;
      --left;
    }
  }
  return count;
}

}  // namespace kdw
