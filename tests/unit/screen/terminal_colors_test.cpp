// Attribute bytes as terminal colours: PC to ANSI order, bit 7 as a bright
// background, and what stands in for colours on 8-colour and mono terminals.
#include "screen/terminal_colors.h"

#include "support/fixture.h"

namespace kdw::test {
namespace {

using TerminalColorsTest = KdwTest;

TEST_F(TerminalColorsTest, PcColoursTakeTheirAnsiNumbers) {
  // black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(pcToAnsi(pc), ansi[pc]) << "PC colour " << pc;
}

TEST_F(TerminalColorsTest, SixteenColoursShowTheAttributeAsItIs) {
  const struct {
    std::uint8_t attribute;
    int fg, bg;
  } cases[] = {
      {0x1F, 15, 4},   // white on blue
      {0x1A, 10, 4},   // light green on blue: a list row
      {0x9A, 10, 12},  // the same with bit 7: its cursor bar, on light blue, not blinking
      {0x4F, 15, 1},   // white on red
      {0x18, 8, 4},    // dark grey on blue
      {0x07, 7, 0},   {0xE6, 3, 11},  // brown on yellow
  };
  for (const auto& c : cases) {
    const TerminalColor t = mapAttribute(c.attribute, ColorMode::Colors16);
    EXPECT_EQ(t.foreground, c.fg) << std::hex << int(c.attribute);
    EXPECT_EQ(t.background, c.bg) << std::hex << int(c.attribute);
    EXPECT_FALSE(t.bold || t.reverse) << std::hex << int(c.attribute);
  }
}

TEST_F(TerminalColorsTest, EightColoursUseBoldAndReverseForTheBrightHalves) {
  const struct {
    std::uint8_t attribute;
    int fg, bg;
    bool bold, reverse;
  } cases[] = {
      {0x1A, 2, 4, true, false}, {0x9A, 2, 4, true, true},  {0x17, 7, 4, false, false},
      {0x18, 0, 4, true, false}, {0xF0, 0, 7, false, true}, {0x4F, 7, 1, true, false},
  };
  for (const auto& c : cases) {
    const TerminalColor t = mapAttribute(c.attribute, ColorMode::Colors8);
    EXPECT_EQ(t.foreground, c.fg) << std::hex << int(c.attribute);
    EXPECT_EQ(t.background, c.bg) << std::hex << int(c.attribute);
    EXPECT_EQ(t.bold, c.bold) << std::hex << int(c.attribute);
    EXPECT_EQ(t.reverse, c.reverse) << std::hex << int(c.attribute);
  }
}

TEST_F(TerminalColorsTest, ACursorBarStaysVisibleOnItsRowInEveryMode) {
  // The default bars and rows: incoming, outgoing, other.
  const std::pair<std::uint8_t, std::uint8_t> barAndRow[] = {
      {0x9A, 0x1A}, {0x9E, 0x1E}, {0x9C, 0x1C}};
  for (ColorMode mode : {ColorMode::Colors16, ColorMode::Colors8, ColorMode::Mono}) {
    for (const auto& [bar, row] : barAndRow) {
      const TerminalColor b = mapAttribute(bar, mode);
      const TerminalColor r = mapAttribute(row, mode);
      const bool differs = b.foreground != r.foreground || b.background != r.background ||
                           b.bold != r.bold || b.reverse != r.reverse;
      EXPECT_TRUE(differs) << "mode " << int(mode) << " bar " << std::hex << int(bar);
    }
  }
}

TEST_F(TerminalColorsTest, ModeFollowsWhatTheTerminalHas) {
  EXPECT_EQ(chooseColorMode(true, 256), ColorMode::Colors16);
  EXPECT_EQ(chooseColorMode(true, 16), ColorMode::Colors16);
  EXPECT_EQ(chooseColorMode(true, 8), ColorMode::Colors8);
  EXPECT_EQ(chooseColorMode(false, 256), ColorMode::Mono);
  EXPECT_EQ(chooseColorMode(true, 2), ColorMode::Mono);
}

TEST_F(TerminalColorsTest, PairsAreHandedOutOnceEachAndRunOutQuietly) {
  ColorPairs pairs(4);  // pair 0 and three to hand out
  EXPECT_EQ(pairs.find(15, 4).number, 1);
  EXPECT_TRUE(pairs.find(2, 4).fresh);
  const ColorPairs::Pair again = pairs.find(15, 4);
  EXPECT_EQ(again.number, 1);
  EXPECT_FALSE(again.fresh);
  EXPECT_EQ(pairs.find(7, 0).number, 3);
  const ColorPairs::Pair none = pairs.find(1, 1);
  EXPECT_EQ(none.number, 0);
  EXPECT_FALSE(none.fresh);
  EXPECT_EQ(pairs.find(2, 4).number, 2);

  ColorPairs all(65536);  // every one of the 256 combinations gets its own pair
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 16; ++bg) EXPECT_EQ(all.find(fg, bg).number, fg * 16 + bg + 1);
}

}  // namespace
}  // namespace kdw::test
