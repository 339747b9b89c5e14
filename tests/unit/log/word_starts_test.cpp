// The places where a word may begin, as the indexer asks for them (a search over the bytes the
// reader holds, kept for the lines after it), at each level of the scans, against a loop over
// each line's bytes: the same candidate places, line after line, whatever the reader's blocks.
#include "log/word_starts.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "log/line_reader.h"
#include "support/random_log.h"
#include "support/scan_levels.h"

namespace kdw::test {
namespace {

// The first place in [from, end) where a word's first byte stands, followed by its second among
// the bytes held (a word of one byte needs no second), or `end`.
std::size_t plainStart(const std::vector<std::string>& words, const LineView& line,
                       std::size_t from, std::size_t end) {
  for (std::size_t i = from; i < end; ++i) {
    for (const std::string& w : words) {
      if (w.empty() || line.data[i] != w[0]) continue;
      if (w.size() == 1 || (i + 1 < line.held && line.data[i + 1] == w[1])) return i;
    }
  }
  return end;
}

class WordStartsTest : public AtScanLevel<> {};

TEST_P(WordStartsTest, FindsThePlacesALoopOverTheLineFinds) {
  const std::vector<std::string> sets[] = {
      {"Done,", "Human call", "Connect VOICE", "Connect OTHER"},
      {"D", "Do", "H", "\r\n"},     // a single byte and a pair of the same first byte
      {"Ca", "Co", "\x8a", "\r"},   // pairs of one first byte, a byte above 127
      {"\xcf\xf0", "x", "", "Ev"},  // a pair above 127, an empty word
  };
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    writeFile("words.log", randomLog(seed, 150000));
    std::FILE* file = std::fopen("words.log", "rb");
    ASSERT_NE(file, nullptr);
    for (const std::vector<std::string>& words : sets) {
      for (const std::size_t block :
           {std::size_t(100), std::size_t(4096), LineReader::kBlockSize}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", words " + words[0] + "|" + words[1] +
                     ", block " + std::to_string(block));
        WordStarts starts;
        for (const std::string& w : words) starts.add(w);
        LineReader reader(fileno(file), block);
        reader.seek(0);
        LineView line;
        // As the indexer asks: from the line's start, then past each candidate.
        while (reader.next(1024, line)) {
          for (std::size_t from = 0; from < line.length;) {
            const std::size_t at = starts.in(line, from, line.length);
            ASSERT_EQ(at, plainStart(words, line, from, line.length))
                << "line at " << line.offset << ", from " << from;
            from = at + 1;
          }
        }
      }
    }
    std::fclose(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, WordStartsTest, ::testing::ValuesIn(kScanLevels),
                         scanLevelParamName);

}  // namespace
}  // namespace kdw::test
