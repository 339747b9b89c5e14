// The line feeds found through the masks, at each level of the scans, against a loop over the
// bytes: a reader's walk from line to line, lines far longer than the two chunks looked at
// first, a block past the masks made at once, its last bytes short of a chunk, and jumps back.
#include "log/line_feeds.h"

#include <random>
#include <string>
#include <vector>

#include "support/scan_levels.h"

namespace kdw::test {
namespace {

std::size_t plainFind(const std::vector<char>& block, std::size_t from, std::size_t end) {
  for (std::size_t i = from; i < end; ++i)
    if (block[i] == '\n') return i;
  return end;
}

// A block of `held` bytes (exactly, so that the sanitizers see a read past it) whose lines are
// about `line` bytes long; the high bit set on a line feed makes no line end.
std::vector<char> randomBlock(std::mt19937& random, std::size_t held, std::size_t line) {
  std::vector<char> block(held);
  for (char& c : block) {
    const unsigned r = random();
    c = r % line == 0 ? '\n' : "ab\r\x8a\xff\0 x"[r >> 8 & 7];
  }
  return block;
}

class LineFeedsTest : public AtScanLevel<::testing::Test> {};

TEST_P(LineFeedsTest, FindsTheFirstLineFeedAsALoopDoes) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t held = random() % 3 == 0 ? random() % 200 : random() % 9000;
    const std::size_t lengths[] = {2, 55, 130, 700, 100000};
    const std::size_t line = lengths[random() % std::size(lengths)];
    std::vector<char> block = randomBlock(random, held, line);
    LineFeeds feeds;
    for (int pass = 0; pass < 2; ++pass) {
      // Line after line as the reader asks; at times an end short of the bytes held (a line
      // cut at its most), at times a jump back.
      for (std::size_t from = 0, steps = 0; from < held && steps < 4000; ++steps) {
        const std::size_t end = random() % 4 == 0 ? from + random() % (held - from + 1) : held;
        const std::size_t found = feeds.find(block.data(), held, from, end);
        ASSERT_EQ(found, plainFind(block, from, end))
            << "held " << held << ", from " << from << ", end " << end << ", pass " << pass;
        from = random() % 16 == 0 ? random() % held : found + 1;
      }
      // The block read anew: other bytes at the same places.
      block = randomBlock(random, held, line);
      feeds.forget();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, LineFeedsTest, ::testing::ValuesIn(kScanLevels), scanLevelParamName);

}  // namespace
}  // namespace kdw::test
