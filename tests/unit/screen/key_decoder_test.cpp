// Terminal keys as the keyboard reads the program expects: ncurses key codes,
// characters, the sequences bound on top of terminfo, and when a raw read has
// a whole key.
#include "screen/key_decoder.h"

#include <string>

#include "support/fixture.h"

// Only for the KEY_ codes; no curses macro may stand in for a name.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace kdw::test {
namespace {

using KeyDecoderTest = KdwTest;

// A cursor-block key carries the prefix in charCode and its identity in scanCode, so the tables
// below need to name only the scan code.
constexpr KeyInfo cursor(std::uint8_t scanCode) { return {kPrefixCursorBlock, scanCode}; }
constexpr KeyInfo function(std::uint8_t scanCode) { return {kPrefixFunction, scanCode}; }

// Compares all three fields, typed included, because typed Cyrillic letters share the same
// charCode and scanCode and differ only there. The casts to int make the byte-sized codes print as
// numbers instead of raw characters.
testing::AssertionResult sameKey(KeyInfo actual, KeyInfo expected) {
  if (actual.charCode == expected.charCode && actual.scanCode == expected.scanCode &&
      actual.typed == expected.typed)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "got {" << int(actual.charCode) << ", " << int(actual.scanCode) << "}, want {"
         << int(expected.charCode) << ", " << int(expected.scanCode) << "}";
}

TEST_F(KeyDecoderTest, NcursesKeyCodes) {
  // Codes that different terminals give for one key must meet in one KeyInfo: KEY_A1 equals
  // KEY_HOME and KEY_C3 equals KEY_NPAGE. Codes with no meaning here must give kIgnoredKey.
  const struct {
    int code;
    KeyInfo key;
  } cases[] = {
      {KEY_ENTER, {13, 28}},
      {KEY_HOME, cursor(scan::Home)},
      {KEY_UP, cursor(scan::Up)},
      {KEY_PPAGE, cursor(scan::PgUp)},
      {KEY_LEFT, cursor(scan::Left)},
      {KEY_RIGHT, cursor(scan::Right)},
      {KEY_DOWN, cursor(scan::Down)},
      {KEY_NPAGE, cursor(scan::PgDn)},
      {KEY_F(1), function(scan::F1)},
      {KEY_F(3), function(scan::F3)},
      {KEY_F(4), function(scan::F4)},
      {KEY_F(9), function(scan::F9)},
      {KEY_F(2), function(60)},
      {KEY_F(10), function(68)},
      {KEY_END, cursor(79)},
      {KEY_A1, cursor(scan::Home)},  // the keypad's 7 without NumLock
      {KEY_C3, cursor(scan::PgDn)},
      {ctrlPgUpKeyCode(), cursor(scan::CtrlPgUp)},
      {ctrlPgDnKeyCode(), cursor(scan::CtrlPgDn)},
      {KEY_MOUSE, kIgnoredKey},
      {KEY_F(20), kIgnoredKey},
      {KEY_MAX + 7, kIgnoredKey},  // an extended terminfo key that nothing binds
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports each wrong row, with its key
  // code.
  for (const auto& c : cases) EXPECT_TRUE(sameKey(decodeKeyCode(c.code), c.key)) << c.code;
}

TEST_F(KeyDecoderTest, Characters) {
  // Return and line feed both become {13, 28}, and 127 becomes backspace, {8, 14}. Other ASCII
  // rows keep the character with scan code 0. A Cyrillic letter travels in the third field: U+0410
  // gives 0x80.
  const struct {
    std::uint32_t character;
    KeyInfo key;
  } cases[] = {
      {'\r', {13, 28}},
      {'\n', {13, 28}},
      {27, {27, 1}},
      {'0', {'0', 0}},
      {'9', {'9', 0}},
      {'q', {'q', 0}},
      {' ', {' ', 0}},
      {127, {8, 14}},
      {9, {9, 15}},
      {3, {3, 0}},
      {0, kIgnoredKey},
      // Cyrillic as its code page 866 byte behind the function-key prefix: 'р' is 224, the
      // cursor-block prefix; U+00E0 has no byte at all.
      {0x0440, {0, scan::Typed, 0xE0}},
      {0x0410, {0, scan::Typed, 0x80}},
      {0x0451, {0, scan::Typed, 0xF1}},
      {0xE0, kIgnoredKey},
      {0x1F600, kIgnoredKey},
  };
  for (const auto& c : cases) EXPECT_TRUE(sameKey(decodeChar(c.character), c.key)) << c.character;
}

TEST_F(KeyDecoderTest, TheCommonFormsOfTheKeysAreBound) {
  // One key has several spellings: F1 appears as ESC O P, ESC [ 11 ~ and ESC [ [ A, and Home in
  // four forms. Each spelling must give the same KeyInfo, whichever one the terminal sends.
  const struct {
    std::string_view bytes;
    KeyInfo key;
  } cases[] = {
      {"\033OP", function(scan::F1)},        {"\033OR", function(scan::F3)},
      {"\033OS", function(scan::F4)},        {"\033[11~", function(scan::F1)},
      {"\033[13~", function(scan::F3)},      {"\033[14~", function(scan::F4)},
      {"\033[[A", function(scan::F1)},       {"\033[[C", function(scan::F3)},
      {"\033[[D", function(scan::F4)},       {"\033[20~", function(scan::F9)},
      {"\033[H", cursor(scan::Home)},        {"\033OH", cursor(scan::Home)},
      {"\033[1~", cursor(scan::Home)},       {"\033[7~", cursor(scan::Home)},
      {"\033[5;5~", cursor(scan::CtrlPgUp)}, {"\033[6;5~", cursor(scan::CtrlPgDn)},
      {"\033[A", cursor(scan::Up)},          {"\033OB", cursor(scan::Down)},
      {"\033[D", cursor(scan::Left)},        {"\033[C", cursor(scan::Right)},
      {"\033[5~", cursor(scan::PgUp)},       {"\033[6~", cursor(scan::PgDn)},
  };
  const auto bound = boundKeySequences();
  for (const auto& c : cases) {
    // The size of the table stands for "not found", since no valid index can equal it.
    std::size_t index = bound.size();
    for (std::size_t i = 0; i < bound.size(); ++i)
      if (bound[i].bytes == c.bytes) index = i;
    // ASSERT leaves the test here, because the next check would otherwise pass an index past the
    // end to boundKeyCode. substr(1) drops the escape byte, so that a failure message does not
    // send a live control sequence to the terminal.
    ASSERT_LT(index, bound.size()) << "not bound: " << c.bytes.substr(1);
    // As ncurses reports it in the full screen, and as a raw read gets it before.
    EXPECT_TRUE(sameKey(decodeKeyCode(boundKeyCode(index)), c.key)) << c.bytes.substr(1);
    EXPECT_TRUE(sameKey(decodeSequence(c.bytes), c.key)) << c.bytes.substr(1);
  }
}

TEST_F(KeyDecoderTest, BoundCodesStayClearOfNcursesAndOfEachOther) {
  const auto bound = boundKeySequences();
  for (std::size_t i = 0; i < bound.size(); ++i) {
    // The gap above KEY_MAX leaves room for the codes ncurses itself hands out to extended
    // terminfo keys.
    EXPECT_GT(boundKeyCode(i), KEY_MAX + 512);
    EXPECT_LE(boundKeyCode(i), 0xFFFF);  // ncurses keeps key codes in 16 bits
    EXPECT_NE(boundKeyCode(i), ctrlPgUpKeyCode());
    EXPECT_NE(boundKeyCode(i), ctrlPgDnKeyCode());
    // Comparing only with earlier entries checks each pair once. Two equal sequences would leave
    // it unclear which code a key press produces.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(bound[i].bytes, bound[j].bytes);
  }
}

TEST_F(KeyDecoderTest, RawReadsOfOtherBytes) {
  EXPECT_TRUE(sameKey(decodeSequence("\r"), {13, 28}));
  // Decoding a lone escape gives the Esc key, although keyComplete calls the same byte unfinished:
  // the decoder judges the bytes it gets and does not wait for more.
  EXPECT_TRUE(sameKey(decodeSequence("\033"), {27, 1}));
  EXPECT_TRUE(sameKey(decodeSequence("5"), {'5', 0}));
  EXPECT_TRUE(sameKey(decodeSequence("\033[99~"), kIgnoredKey));
  EXPECT_TRUE(sameKey(decodeSequence("\033x"), kIgnoredKey));     // Alt+x
  // decodeChar turns the same letter, U+0440, into a typed key; decodeSequence gives kIgnoredKey
  // for its two bytes.
  EXPECT_TRUE(sameKey(decodeSequence("\xD1\x80"), kIgnoredKey));  // 'р' in UTF-8
  EXPECT_TRUE(sameKey(decodeSequence(""), kIgnoredKey));
}

TEST_F(KeyDecoderTest, ARawReadKnowsWhenItHasAWholeKey) {
  // A sequence after ESC [ stays open through digits and semicolons until its final byte, so ESC [
  // 11 waits and ESC [ 11 ~ is whole. A second bracket is no final byte: ESC [ [ needs one more
  // letter. In UTF-8 the lead byte sets the length: D1 wants two bytes, E2 three. A stray 0x80
  // counts as whole, so a read does not wait on it.
  const struct {
    std::string_view bytes;
    bool complete;
  } cases[] = {
      {"", false},
      {"a", true},
      {"\r", true},
      {"\033", false},
      {"\033[", false},
      {"\033[1", false},
      {"\033[11", false},
      {"\033[11~", true},
      {"\033[5;5", false},
      {"\033[5;5~", true},
      {"\033[A", true},
      {"\033O", false},
      {"\033OP", true},
      {"\033[[", false},
      {"\033[[A", true},
      {"\033x", true},
      {"\xD1", false},
      {"\xD1\x80", true},
      {"\xE2\x94", false},
      {"\xE2\x94\x80", true},
      {"\xD1"
       "a",
       true},  // a broken character ends where it breaks
      {"\x80", true},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The escape byte is spelled out so that the failure message stays readable and does not drive
    // the terminal.
    for (char ch : c.bytes) shown += ch == '\033' ? std::string("ESC") : std::string(1, ch);
    EXPECT_EQ(keyComplete(c.bytes), c.complete) << shown;
  }
}

}  // namespace
}  // namespace kdw::test
