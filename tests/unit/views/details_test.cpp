// The details pane on the in-memory console: the frame, each text row with
// its exact pads, the rows it leaves alone, and the blanking.
#include "views/details_window.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log/keyword_set.h"
#include "log/session_table.h"
#include "screen/console.h"
#include "support/fixture.h"
#include "support/record_fields.h"
#include "support/screen_text.h"
#include "views/color_scheme.h"

namespace kdw::test {
namespace {

// Both corners belong to the pane: the frame takes rows 15 and 24 and columns 0 and 79, which
// leaves rows 16 to 23 and 78 columns for the texts.
constexpr Rect kDetailsPane{Column(0), Row(15), Column(79), Row(24)};
constexpr unsigned E = 0x0F;  // CEMSIWinAttr and CEMSIBarAttr by default

// A negative n would turn into a huge size, so n has to be 0 or more.
std::string pad(int n) { return std::string(std::size_t(n), ' '); }

// "0123456789" repeated to n characters, so a cut shows where it fell.
std::string digits(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += char('0' + i % 10);
  return out;
}

class DetailsTest : public KdwTest {
 protected:
  // Marks columns 1 to 78 of rows 16 to 23, so that the cells a call leaves alone show.
  static void markInside() {
    // Neither '#' nor 0x47 occurs in what these tests expect the pane to write, so a mark that is
    // still there proves that its cell was not touched.
    for (int row = 16; row <= 23; ++row)
      for (int column = 1; column <= 78; ++column)
        VioWrtCharStrAtt("#", 1, Row(row), Column(column), 0x47);
  }
};

TEST_F(DetailsTest, OpeningDrawsTheFrameInTheBarColourAndFillsTheInside) {
  // The two colours differ from each other and from E, so the attribute rows show which of them
  // each cell takes.
  colors().CEMSIWinAttr = 0x30;
  colors().CEMSIBarAttr = 0x4E;
  DetailsWindow details{kDetailsPane, log().sessions};
  details.openDetails();
  // Row 14 lies just above the pane: opening must leave it blank in 0x07.
  EXPECT_EQ(rowText(screen(), 14), pad(80));
  EXPECT_EQ(rowAttrs(screen(), 14), attrs(0x07, 80));
  std::string top = "╒", bottom = "╘";
  for (int i = 0; i < 78; ++i) {
    top += "═";
    bottom += "═";
  }
  EXPECT_EQ(rowText(screen(), 15), top + "╕");
  EXPECT_EQ(rowText(screen(), 24), bottom + "╛");
  EXPECT_EQ(rowAttrs(screen(), 15), attrs(0x4E, 80));
  EXPECT_EQ(rowAttrs(screen(), 24), attrs(0x4E, 80));
  for (int row = 16; row <= 23; ++row) {
    EXPECT_EQ(rowText(screen(), row), "│" + pad(78) + "│") << row;
    EXPECT_EQ(rowAttrs(screen(), row), attrs(0x4E, 1) + attrs(0x30, 78) + attrs(0x4E, 1)) << row;
  }

  // The texts are written in the inside's colour.
  SessionFields r;
  r.kind = SessionKind::Incoming;
  testLog().sessions = {r};
  details.showDetails(0);
  EXPECT_EQ(rowAttrs(screen(), 16), attrs(0x4E, 1) + attrs(0x30, 78) + attrs(0x4E, 1));
}

TEST_F(DetailsTest, AnIncomingSession) {
  // The incoming record is second in the table, so a window that ignored the index would show
  // "Human call session".
  SessionFields human;
  human.kind = SessionKind::Human;
  SessionFields r;
  r.kind = SessionKind::Incoming;
  put(r.systemLine, "System: Test BBS");
  put(r.modemReport, " CONNECT 33600");
  put(r.mailerLine, "Mailer: SomeMailer/2 1.00");
  put(r.timeLine, "Time: 10:00");
  put(r.flagsLine, "Flags: CM,XA");
  testLog().sessions = {human, r};
  DetailsWindow details{kDetailsPane, log().sessions};
  details.openDetails();
  // Marking comes after openDetails, which blanks the inside, and before showDetails, whose
  // untouched cells the marks are to reveal.
  markInside();
  details.showDetails(1);

  // Each side gets half of the free width, rounded down. Rows 16 to 20 count on 77 cells:
  // "Incoming session" has 16 characters, (77 - 16) / 2 = 30, so 76 cells are written and two
  // marks stay. Rows 21 to 23 count on 78: the mailer line's 25 characters get 26 a side and leave
  // one mark, the flags line's 12 get 33 a side and leave none. Row 19 is not written.
  const std::vector<std::string> rows = {
      "│" + pad(30) + "Incoming session" + pad(30) + "##│",
      "│" + pad(30) + "System: Test BBS" + pad(30) + "##│",
      "│" + pad(24) + "Modem report:  CONNECT 33600" + pad(24) + "##│",
      "│" + std::string(78, '#') + "│",
      "│" + pad(33) + "EMSI data:" + pad(33) + "##│",
      "│" + pad(26) + "Mailer: SomeMailer/2 1.00" + pad(26) + "#│",
      "│" + pad(33) + "Time: 10:00" + pad(33) + "#│",
      "│" + pad(33) + "Flags: CM,XA" + pad(33) + "│",
  };
  for (int i = 0; i < 8; ++i) {
    const std::string& expected = rows[std::size_t(i)];
    // The marks left over stand together at the right end, so their number gives the attributes
    // too: the left frame cell and the written cells make 79 - marked, then come the marks and the
    // right frame cell.
    const int marked = int(std::count(expected.begin(), expected.end(), '#'));
    EXPECT_EQ(rowText(screen(), 16 + i), expected) << i;
    EXPECT_EQ(rowAttrs(screen(), 16 + i), attrs(E, 79 - marked) + attrs(0x47, marked) + attrs(E, 1))
        << i;
  }
}

TEST_F(DetailsTest, AHumanCallWithEmptyHandshakeTexts) {
  SessionFields r;
  r.kind = SessionKind::Human;
  testLog().sessions = {r};
  DetailsWindow details{kDetailsPane, log().sessions};
  details.openDetails();
  markInside();
  details.showDetails(0);

  // Empty texts are still written, as blanks, and show the two widths: 77 / 2 = 38 a side covers
  // 76 cells on row 17, while 78 / 2 = 39 a side covers all 78 on rows 21 to 23.
  const std::vector<std::string> rows = {
      "│" + pad(29) + "Human call session" + pad(29) + "##│",
      "│" + pad(76) + "##│",
      "│" + pad(31) + "Modem report: " + pad(31) + "##│",
      "│" + std::string(78, '#') + "│",
      "│" + pad(33) + "EMSI data:" + pad(33) + "##│",
      "│" + pad(78) + "│",
      "│" + pad(78) + "│",
      "│" + pad(78) + "│",
  };
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rowText(screen(), 16 + i), rows[std::size_t(i)]) << i;
}

TEST_F(DetailsTest, LongTextsAreCutToTheInsideAndShortOnesCentred) {
  struct Case {
    const char* name;
    std::function<void(SessionFields&)> fill;
    int row;
    std::string expected;  // columns 1 to 78
  };
  const std::vector<Case> cases = {
      {"a mailer line of 100 shows its first 78",
       [](SessionFields& r) { put(r.mailerLine, digits(100)); }, 21, digits(78)},
      {"a modem report of 70 shows the first 78 of the 84-character row",
       [](SessionFields& r) { put(r.modemReport, digits(70)); }, 18, "Modem report: " + digits(64)},
      {"a system line of 78 gets no blanks and is written whole",
       [](SessionFields& r) { put(r.systemLine, digits(78)); }, 17, digits(78)},
      {"a system line of 76 leaves the last cell alone",
       [](SessionFields& r) { put(r.systemLine, digits(76)); }, 17, digits(76) + "##"},
      {"a flags line of 78 fills the row", [](SessionFields& r) { put(r.flagsLine, digits(78)); },
       23, digits(78)},
      {"a time line of 69 gets four blanks a side",
       [](SessionFields& r) { put(r.timeLine, digits(69)); }, 22,
       pad(4) + digits(69) + pad(4) + "#"},
      {"a time line filled to its last byte is read no further",
       [](SessionFields& r) {
         // The field's length, not a terminator, has to end this text. Were the "1" of line read
         // as well, 72 characters with 3 blanks a side would fill all 78 cells and the closing
         // mark would be gone.
         put(r.timeLine, digits(71));
         put(r.line, "1");
       },
       22, pad(3) + digits(71) + pad(3) + "#"},
      {"a record of no kind", [](SessionFields& r) { r.kind = SessionKind::None; }, 16,
       pad(34) + " session" + pad(34) + "##"},
      {"a long kind text",
       [](SessionFields& r) {
         // The first row's text is the kind's keyword followed by " session", so a long keyword
         // makes a long row; 90 digits push " session" out of the 78 cells altogether.
         keywords().set(Keyword::Other, digits(90));
         r.kind = SessionKind::Other;
       },
       16, digits(78)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case may change a keyword, so each one starts from the defaults again.
    keywords().setDefaults();
    SessionFields r;
    r.kind = SessionKind::Incoming;
    c.fill(r);
    testLog().sessions = {r};
    DetailsWindow details{kDetailsPane, log().sessions};
    details.openDetails();
    markInside();
    details.showDetails(0);
    EXPECT_EQ(rowText(screen(), c.row, 1, 78), c.expected);
    // A text that is cut one cell too late would land on the right frame.
    EXPECT_EQ(rowText(screen(), c.row, 79, 79), "│");
  }
}

TEST_F(DetailsTest, ClearingBlanksColumns1To77OfTheTextRowsOnly) {
  DetailsWindow details{kDetailsPane, log().sessions};
  details.openDetails();
  markInside();
  const std::string top = rowText(screen(), 15), bottom = rowText(screen(), 24);
  details.clearDetails();
  for (int row = 16; row <= 23; ++row) {
    SCOPED_TRACE(row);
    // Row 19, which showDetails does not write either, keeps its marks. On the other rows the left
    // frame cell and 77 blanks give 78 cells of E, and column 78 keeps its mark.
    if (row == 19) {
      EXPECT_EQ(rowText(screen(), row), "│" + std::string(78, '#') + "│");
      EXPECT_EQ(rowAttrs(screen(), row), attrs(E, 1) + attrs(0x47, 78) + attrs(E, 1));
    } else {
      EXPECT_EQ(rowText(screen(), row), "│" + pad(77) + "#│");
      EXPECT_EQ(rowAttrs(screen(), row), attrs(E, 78) + attrs(0x47, 1) + attrs(E, 1));
    }
  }
  EXPECT_EQ(rowText(screen(), 15), top);
  EXPECT_EQ(rowText(screen(), 24), bottom);
  // Into the buffer only: the key loop's show makes it visible.
  EXPECT_EQ(rowText(screen(), 16, 1, 1, Source::Shown), "#");
}

TEST_F(DetailsTest, ShowingWritesIntoTheBufferOnlyAndAnIndexPastTheTableDoesNothing) {
  SessionFields r;
  r.kind = SessionKind::Incoming;
  testLog().sessions = {r};
  DetailsWindow details{kDetailsPane, log().sessions};
  details.openDetails();
  const std::string before = screenDump(screen());
  // With one record, 1 is the first index past the end; 65535 is the largest that 16 bits hold.
  details.showDetails(1);
  details.showDetails(65535);
  EXPECT_EQ(screenDump(screen()), before);
  details.showDetails(0);
  EXPECT_EQ(rowText(screen(), 16, 31, 46), "Incoming session");
  EXPECT_EQ(rowText(screen(), 16, 31, 46, Source::Shown), pad(16));
}

TEST_F(DetailsTest, CentreTextPadsBothSidesAlike) {
  struct Case {
    std::string text;
    int width;
    std::string expected;
  };
  // The result may be one cell shorter than the width: "ab" in 77 gets 75 / 2 = 37 a side, 76
  // cells in all. A text as long as the width or longer comes back uncut, so the cut to the pane
  // has to happen when the row is written.
  const Case cases[] = {
      {"", 77, pad(76)},
      {"", 78, pad(78)},
      {"abc", 77, pad(37) + "abc" + pad(37)},
      {"ab", 77, pad(37) + "ab" + pad(37)},
      {digits(77), 77, digits(77)},
      {digits(78), 77, digits(78)},
      {digits(80), 77, digits(80)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetailsWindow::centreText(c.text, c.width), c.expected)
        << "'" << c.text << "' in " << c.width;
}

}  // namespace
}  // namespace kdw::test
