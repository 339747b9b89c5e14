// Names made safe to print: control bytes shown as less shows them, the rest as it is.
#include "app/printable_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kdw::test {
namespace {

using namespace std::string_literals;

class PrintableTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(PrintableTextTest, ControlBytesBecomeVisibleAndNothingElseChanges) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"orvex.log", "orvex.log"},
      {"", ""},
      {"\x1b[2J", "^[[2J"},
      {"a\0b"s, "a^@b"},
      {"\t\n\r\x1f", "^I^J^M^_"},
      {"\x7f", "^?"},
      // C1 bytes as they stand, and the same controls encoded in UTF-8.
      {"\x80\x9b\x9f", "<80><9B><9F>"},
      {"\xc2\x80\xc2\x9b\xc2\x9f", "<U+0080><U+009B><U+009F>"},
      // Letters whose UTF-8 tail bytes lie in 80..9F, U+00A0, code page 866 letters.
      {"\xd0\x96\xd0\x9b\xc2\xa0", "\xd0\x96\xd0\x9b\xc2\xa0"},
      {"\x8e\xe0\xa2\xa5\xaa\xe1", "<8E>\xe0\xa2\xa5\xaa\xe1"},
      // A lone C2 at the end, and C2 before a byte that is no UTF-8 tail.
      {"x\xc2", "x\xc2"},
      {"\xc2\x41", "\xc2\x41"},
      {"\xc2\x1b", "\xc2^["},
  };
  for (const auto& c : cases)
    EXPECT_EQ(printable(c.text), c.shown) << testing::PrintToString(c.text);
}

TEST_F(PrintableTextTest, NoPairOfBytesLeavesAControlForTheTerminal) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string out = printable(std::string{char(first), char(second)});
      SCOPED_TRACE(testing::Message() << first << " " << second << " -> " << out);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(out[i]);
        const unsigned next = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
        ASSERT_FALSE(b < 0x20 || b == 0x7f);
        ASSERT_FALSE(b == 0xc2 && next >= 0x80 && next <= 0x9f);
        // A byte 80..9F is passed on only as the tail of a UTF-8 letter.
        if (b >= 0x80 && b <= 0x9f) {
          ASSERT_TRUE(i > 0 && (out[i - 1] & 0xc0) == 0xc0);
        }
      }
    }
  }
}

TEST_F(PrintableTextTest, InALocaleWithoutUtf8EveryC1ByteIsShown) {
  std::setlocale(LC_CTYPE, "C");
  EXPECT_EQ(printable("\xd0\x96\xc2\x9b\xa0"), "\xd0<96>\xc2<9B>\xa0");
}

}  // namespace
}  // namespace kdw::test
