// The loader's word search against a substring search of each line: the same words found at the
// same places, whatever the line lengths, where the lines lie across the masks and the reader's
// blocks, and whatever stands at a line's end.
#include "log/line_keywords.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "log/line_reader.h"
#include "support/scan_levels.h"

namespace kdw::test {
namespace {

class LineKeywordsTest : public AtScanLevel<> {};

// Random lines of word pieces and near misses, blanks, NULs and carriage returns, 0 to 199
// bytes each: many shorter than a mask, some across two, a few over several.
std::string randomLines(std::uint32_t seed, std::size_t lines) {
  static const std::string_view pieces[] = {
      "RE ",
      "SE ",
      "Done,",
      "Done",
      "S",
      "Se",
      "Session with",
      "System:",
      "x",
      " ",
      "ab",
      "R",
      "E",
      "\r",
      std::string_view("\0", 1),
      "Carrier lost",
      // Near misses of the long words, past their first eight bytes.
      "Session",
      "Session\twith",
      "Carrier los",
  };
  std::uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  std::string text;
  for (std::size_t l = 0; l < lines; ++l) {
    const std::size_t most = next() % 8 == 0 ? 200 : 60;
    std::string line;
    while (line.size() < most && next() % 12 != 0) line += pieces[next() % std::size(pieces)];
    text += line.substr(0, next() % (most + 1));
    text += '\n';
  }
  return text;
}

TEST_P(LineKeywordsTest, FindsWhatASubstringSearchFinds) {
  const std::vector<std::string> words = {"Session with", "System:",      "Done,", "RE ",
                                          "SE ",          "Carrier lost", "S",     ""};
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const std::string text = randomLines(seed, 3000);
    writeFile("words.log", text);
    std::FILE* file = std::fopen("words.log", "rb");
    ASSERT_NE(file, nullptr);
    for (const std::size_t block : {std::size_t(100), std::size_t(4096), LineReader::kBlockSize}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", block " + std::to_string(block));
      LineReader reader(fileno(file), block);
      LineKeywords search;
      for (const std::string& w : words) search.add(w);
      LineView line;
      std::size_t lines = 0;
      while (reader.next(1024, line)) {
        std::size_t at[LineKeywords::kMost];
        const std::uint32_t found = search.find(line, at);
        for (std::size_t w = 0; w < words.size(); ++w) {
          const std::size_t want = line.text().find(words[w]);
          ASSERT_EQ((found >> w) & 1, want != std::string_view::npos)
              << "word " << w << " in line at " << line.offset;
          if (want != std::string_view::npos) {
            ASSERT_EQ(at[w], want) << "word " << w;
          }
        }
        ++lines;
      }
      EXPECT_EQ(lines, 3000u);
    }
    std::fclose(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, LineKeywordsTest, ::testing::ValuesIn(kScanLevels),
                         scanLevelParamName);

}  // namespace
}  // namespace kdw::test
