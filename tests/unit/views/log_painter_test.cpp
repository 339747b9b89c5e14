// The raw log painter: each column of a log line and the message's keyword in
// their colours, and the scroll bar on the right edge.
#include <string>
#include <vector>

#include "log/log_stream.h"
#include "support/fixture.h"
#include "support/screen_text.h"
#include "support/viewer_picture.h"
#include "views/color_scheme.h"
#include "views/log_view.h"

namespace kdw::test {
namespace {

// Runs LogView on logs opened from strings, with a scripted in-memory console, and compares the
// cells it draws with expected text and attributes. The fixture gives the colour keys their own
// values; a test then opens its log, queues a snapshot and only then calls view, because picture_
// is filled from inside that call. Keys and callbacks are taken in the order they were queued. The
// thumb's row is also checked without any log, through drawScrollBar, which OpenLogView makes
// public.
class OpenLogView : public LogView {
 public:
  using LogView::drawScrollBar;
};

// The prefix fills bytes 0 to 25: nine for the date and its space, nine for the time and its
// space, seven for the bracketed field and one delimiter. The message therefore starts at byte 26,
// and the tests count on that.
std::string logLine(const std::string& message) {
  return "22/12/26 10:11:12 [1,ABC] " + message + "\r\n";
}

class LogPainterTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    // Every colour its own value, so that no two columns or keywords look alike.
    std::uint8_t value = 0x30;
    // The value is a single byte, so the colours stay distinct only while the table has no more
    // than 256 keys.
    for (const ColorKey& key : kColorKeys) colors().*key.field = value++;
  }
  void snapshot() { snapshotViewer(screen(), picture_); }
  static std::string bar(int thumbRow) {
    std::string out;
    for (int row = 1; row <= 23; ++row) out += row == thumbRow ? "█" : "║";
    return out;
  }

  ViewerPicture picture_;
};

// Row i of the picture is compared with cases[i], so the table must not outgrow the 23 rows of the
// window. "Carrier lost after HS 1" takes the HS colour although "Carrier lost" stands first in
// the line: the order of the keywords decides, not their place in the text.
TEST_F(LogPainterTest, ColumnsAndTheFirstKeywordOfTheTableChooseTheColours) {
  using Field = std::uint8_t ColorScheme::*;
  struct Case {
    std::string line;
    Field message;
  };
  const std::string prefix = "22/12/26 10:11:12 [1,ABC]";
  const Case cases[] = {
      {logLine("HS file.zip"), &ColorScheme::CLogHSendedAttr},
      {logLine("HR file.zip"), &ColorScheme::CLogHRecivedAttr},
      {logLine("ZS file.zip"), &ColorScheme::CLogZSendedAttr},
      {logLine("ZR file.zip"), &ColorScheme::CLogZRecivedAttr},
      {logLine("Password protected session"), &ColorScheme::CLogPassAttr},
      {logLine("Done, 2:5020/1"), &ColorScheme::CLogDoneAttr},
      {logLine("Stat: 100"), &ColorScheme::CLogStatAttr},
      {logLine("Carrier lost"), &ColorScheme::CLogLostCarrierAttr},
      {logLine("REXX: hook"), &ColorScheme::CLogREXXAttr},
      {logLine("CLIP: 1234"), &ColorScheme::CLogClipAttr},
      {logLine("Execute: x.cmd"), &ColorScheme::CLogClipAttr},
      {logLine("Event night"), &ColorScheme::CLogEventAttr},
      {logLine("Modem reports: CONNECT"), &ColorScheme::CLogModemRepAttr},
      {logLine("SE 100 CPS, RE 5, Searching a, Freq: b"), &ColorScheme::CLogAttr},
      {logLine("Carrier lost after HS 1"), &ColorScheme::CLogHSendedAttr},
      {logLine("all is Done, now"), &ColorScheme::CLogDoneAttr},
      // Byte 25 is 'H': HS may begin on the delimiter, the others may not.
      {prefix + "HS x\r\n", &ColorScheme::CLogHSendedAttr},
      {prefix + "HR x\r\n", &ColorScheme::CLogAttr},
  };
  std::string log;
  for (const Case& c : cases) log += c.line;
  openLog(log);
  snapshot();
  LogView v;
  v.view(0, testLog().stream.get());

  ASSERT_EQ(picture_.rows.size(), 23u);
  const ColorScheme& k = colors();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string& line = cases[i].line;
    // Takes off the line end and the prefix: "HS file.zip" makes a line of 39 bytes, so 39 - 2 -
    // 26 = 11 cells carry the keyword's colour and 41 cells of padding follow.
    const std::size_t messageCells = line.size() - 2 - 26;
    EXPECT_EQ(picture_.rows[i],
              line.substr(0, line.size() - 2) + std::string(78 - (line.size() - 2), ' '))
        << line;
    EXPECT_EQ(picture_.rowAttrs[i], attrs(k.CLogDateAttr, 9) + attrs(k.CLogTimeAttr, 9) +
                                        attrs(k.CLogAttr, 7) + attrs(k.CLogDelimiterAttr, 1) +
                                        attrs(k.*cases[i].message, int(messageCells)) +
                                        attrs(k.CLogAttr, int(78 - 26 - messageCells)))
        << line;
  }
}

TEST_F(LogPainterTest, ShortAndEmptyLinesAndEscapesInsideTheLog) {
  // The literal is split because b and c are hex digits and would otherwise be read as part of
  // \x4F.
  openLog("22/12/26 10:11\r\n\r\n" + logLine("a\x1b\x4F"
                                             "bc"));
  snapshot();
  LogView v;
  v.view(0, testLog().stream.get());
  ASSERT_EQ(picture_.rows.size(), 23u);
  const ColorScheme& k = colors();
  EXPECT_EQ(picture_.rows[0], "22/12/26 10:11" + std::string(64, ' '));
  EXPECT_EQ(picture_.rowAttrs[0],
            attrs(k.CLogDateAttr, 9) + attrs(k.CLogTimeAttr, 5) + attrs(k.CLogAttr, 64));
  EXPECT_EQ(picture_.rows[1], std::string(78, ' '));
  EXPECT_EQ(picture_.rowAttrs[1], attrs(k.CLogAttr, 78));
  EXPECT_EQ(picture_.rows[2].substr(25, 5), " abc ");
  // An attribute takes two characters per cell, so cell 25 starts at 50 and five cells are ten
  // characters. The escape's colour covers "bc" only; the padding returns to CLogAttr.
  EXPECT_EQ(
      picture_.rowAttrs[2].substr(25 * 2, 10),
      attrs(k.CLogDelimiterAttr, 1) + attrs(k.CLogAttr, 1) + attrs(0x4F, 2) + attrs(k.CLogAttr, 1));
}

TEST_F(LogPainterTest, ScrollBarThumbFollowsTheTopLine) {
  std::string log;
  for (int i = 0; i < 40; ++i) log += logLine("Event " + std::to_string(100 + i));
  openLog(log);
  std::string barAtStart;
  // Runs before Ctrl+PgDn is handed over, so it sees the bar for offset 0.
  screen().whenReached([&] {
    for (int row = 1; row <= 23; ++row) barAtStart += rowText(screen(), row, 79, 79);
  });
  screen().typeKeys({"C-PgDn"});
  snapshot();
  LogView v;
  v.view(0, testLog().stream.get());
  EXPECT_EQ(barAtStart, bar(1)) << "at offset 0";
  EXPECT_EQ(picture_.edge, bar(23)) << "at the end after Ctrl+PgDn";
  EXPECT_EQ(picture_.edgeAttrs, attrs(colors().CLogAttr, 23)) << "in place of the frame's colour";
  // At the end the top lies past the last line, which leaves every row blank.
  for (const std::string& row : picture_.rows) EXPECT_EQ(row, std::string(78, ' '));

  // The second view starts again at offset 0, so the script has to go to the end once more before
  // Up brings back the last line.
  screen().typeKeys({"C-PgDn", "Up"});
  snapshot();
  v.view(0, testLog().stream.get());
  EXPECT_EQ(picture_.rows[0].substr(0, 35), "22/12/26 10:11:12 [1,ABC] Event 139");
  EXPECT_EQ(picture_.rows[1], std::string(78, ' '));
}

TEST_F(LogPainterTest, ScrollBarThumbRow) {
  struct Case {
    FileOffset position, size;
    int thumb;
  };
  const Case cases[] = {
      {0, 0, 0},  // an empty stream: the first row
      {0, 1000, 0},     {500, 1000, 11},
      {1000, 1000, 22}, {3000000000LL, 6000000000LL, 11},  // beyond 32 bits
      {1500, 1000, 22},                                    // the log grew while it was shown
  };
  for (const Case& c : cases) {
    OpenLogView v;
    // 22 is the number of steps below the first row, so the bar covers 23 rows. Position 500 of
    // 1000 gives step 11, and 1500 of 1000 is held at step 22.
    v.drawScrollBar(Column(79), Row(1), 22, c.position, c.size, 0x17);
    std::string expected;
    for (int i = 0; i <= 22; ++i) expected += i == c.thumb ? "█" : "║";
    std::string actual;
    for (int row = 1; row <= 23; ++row) actual += rowText(screen(), row, 79, 79);
    EXPECT_EQ(actual, expected) << c.position << " of " << c.size;
    // The bar must not touch the corner cells above and below it; they are blank because no frame
    // is drawn here.
    EXPECT_EQ(rowText(screen(), 0, 79, 79) + rowText(screen(), 24, 79, 79), "  ");
  }
}

}  // namespace
}  // namespace kdw::test
