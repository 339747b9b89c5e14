// The code page 866 glyph table, and the line-drawing stand-ins where the
// locale has no Unicode.
#include "screen/cp866.h"

#include <string>

#include "support/fixture.h"

namespace kdw::test {
namespace {

using Cp866Test = KdwTest;

// The samples sit mostly at the ends of runs, such as 0x80 and 0x9F for the capitals, where a
// table shifted by one entry would show. Bytes below 0x20 are expected as pictures, except 0x00,
// which is a blank.
TEST_F(Cp866Test, BytesHaveTheirCodePageGlyphs) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'}, {0x0D, U'\u266A'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u0410'}, {0x9F, U'\u042F'}, {0xA0, U'\u0430'}, {0xAF, U'\u043F'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBF, U'\u2510'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xD5, U'\u2552'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'},
      {0xDF, U'\u2580'}, {0xE0, U'\u0440'}, {0xEF, U'\u044F'}, {0xF0, U'\u0401'}, {0xF1, U'\u0451'},
      {0xF8, U'\u00B0'}, {0xFC, U'\u2116'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  // The cast makes a failure print the byte as a number; a uint8_t would be streamed as a
  // character.
  for (const auto& c : cases) EXPECT_EQ(cp866Glyph(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST_F(Cp866Test, NoByteBecomesAControlCode) {
  // Log text comes from remote systems: nothing in it may reach the terminal as a control.
  for (int b = 0; b < 256; ++b) {
    const char32_t g = cp866Glyph(std::uint8_t(b));
    // The two ranges are the controls below U+0020, and U+007F to U+009F. U+00A0, the glyph of
    // byte 0xFF, is just past the second and passes.
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0))
        << "byte " << b << " -> U+" << std::hex << std::uint32_t(g);
  }
}

TEST_F(Cp866Test, TheCyrillicLettersAreInAlphabetOrder) {
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(cp866Glyph(std::uint8_t(0x80 + i)), char32_t(0x410 + i));  // А..Я
    // The small letters are split in the code page but not in Unicode: i = 15 gives 0xAF, i = 16
    // jumps to 0xE0, and that byte must still give U+0440, right after U+043F.
    const int lower = i < 16 ? 0xA0 + i : 0xE0 + i - 16;                 // а..п, р..я
    EXPECT_EQ(cp866Glyph(std::uint8_t(lower)), char32_t(0x430 + i));
  }
}

TEST_F(Cp866Test, BytesBecomeUtf8) {
  // The last two bytes, 0x01 and 0x7F, must come out as pictures, not be copied through as
  // controls.
  EXPECT_EQ(cp866ToUtf8("\xC9\xCD\xBB Ok \x8F\xE0\xA8\xA2\xA5\xE2\x01\x7F"),
            "\u2554\u2550\u2557 Ok \u041F\u0440\u0438\u0432\u0435\u0442\u263A\u2302");
}

TEST_F(Cp866Test, WithoutUnicodeLinesComeFromTheLineDrawingSetAndTheRestIsAsciiOrQuestionMark) {
  using enum LineGlyph;
  // Single, double and mixed forms share one line glyph: 0xDA, 0xC9 and 0xD5 are all ULCorner.
  // With None, the ascii field alone stands for the byte.
  const struct {
    std::uint8_t byte;
    LineGlyph line;
    char ascii;
  } cases[] = {
      {0xB3, VLine, '|'},    {0xBA, VLine, '|'},    {0xC4, HLine, '-'},    {0xCD, HLine, '-'},
      {0xDA, ULCorner, '+'}, {0xC9, ULCorner, '+'}, {0xD5, ULCorner, '+'}, {0xBB, URCorner, '+'},
      {0xB8, URCorner, '+'}, {0xC8, LLCorner, '+'}, {0xD4, LLCorner, '+'}, {0xBC, LRCorner, '+'},
      {0xBE, LRCorner, '+'}, {0xD9, LRCorner, '+'}, {0xCC, LTee, '+'},     {0xB9, RTee, '+'},
      {0xCB, TTee, '+'},     {0xCA, BTee, '+'},     {0xCE, Plus, '+'},     {0xC5, Plus, '+'},
      {0xDB, Block, '#'},    {0xDC, Block, '#'},    {0xB0, Board, '#'},    {0xB2, Board, '#'},
      {0x18, UArrow, '^'},   {0x19, DArrow, 'v'},   {0x1B, LArrow, '<'},   {0x1A, RArrow, '>'},
      {0xF8, Degree, '\''},  {0x41, None, 'A'},     {0x20, None, ' '},     {0x00, None, ' '},
      {0xFF, None, ' '},     {0x80, None, '?'},     {0xE0, None, '?'},     {0x01, None, '?'},
      {0x7F, None, '?'},     {0xFC, None, '?'},
  };
  for (const auto& c : cases) {
    const NarrowGlyph g = cp866NarrowGlyph(c.byte);
    EXPECT_EQ(g.line, c.line) << "byte " << int(c.byte);
    EXPECT_EQ(g.ascii, c.ascii) << "byte " << int(c.byte);
  }
  for (int b = 0; b < 256; ++b) {
    const char a = cp866NarrowGlyph(std::uint8_t(b)).ascii;
    // This holds for bytes with a line glyph too. Where char is signed, a value with the high bit
    // set is negative and fails the first test.
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
  }
}

}  // namespace
}  // namespace kdw::test
