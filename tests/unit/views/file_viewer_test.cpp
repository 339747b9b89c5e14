// The pager shared by every viewer: moving back, the keys, line drawing and the plain painter.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "screen/termination.h"
#include "support/failing_read.h"
#include "support/fixture.h"
#include "support/screen_text.h"
#include "support/viewer_picture.h"
#include "views/color_scheme.h"
#include "views/report_view.h"

namespace kdw::test {
namespace {

// Reaches the pager's inner operations.
class OpenView : public ReportView {
 public:
  using Pager::backLines;
  using Pager::drawLine;
  using ReportView::ReportView;
  // Hands the pager a stream without view(), so that a test can call backLines or paint with no
  // key loop.
  void attach(std::FILE* f) { text.attach(f); }
  std::int16_t scroll() const { return horizontalOffset; }
  void setScroll(std::int16_t cells) { horizontalOffset = cells; }
};

// "line 00\r\n", "line 01\r\n", ...: nine bytes a line.
std::string numberedLines(int count) {
  std::string out;
  char line[32];
  // The nine bytes hold for two-digit numbers only, so count may go up to 100; within that, line n
  // starts at offset 9 * n, which the tests below rely on.
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "line %02d\r\n", i);
    out += line;
  }
  return out;
}

class FileViewerTest : public KdwTest {
 protected:
  // Each call writes the same file name again, so a test is done with one stream before it asks
  // for the next. The stream belongs to the fixture.
  std::FILE* openText(const std::string& bytes) {
    writeFile("text.txt", bytes);
    std::FILE* f = std::fopen("text.txt", "rb");
    files_.push_back(f);
    return f;
  }
  // The streams stay open until here because tests ask for their position after the view has
  // returned.
  void TearDown() override {
    for (std::FILE* f : files_) std::fclose(f);
    KdwTest::TearDown();
  }

  std::vector<std::FILE*> files_;
};

TEST_F(FileViewerTest, BackLinesWalksBackByLineFeeds) {
  struct Case {
    const char* what;
    std::string text;
    long start;
    std::uint16_t count;
    long expected;
  };
  // Going up n lines takes n + 1 line feeds: the first ends the line above, the last ends the line
  // before the target. From 15 * 9 = 135 with a count of 1, the line feeds at 134 and 125 are
  // found and the stream is left at 126, which is 14 * 9. If the text runs out of line feeds
  // first, the result is 0.
  const Case cases[] = {
      {"fewer than 13 lines above", numberedLines(20), 5 * 9, 13, 0},
      {"13 lines above", numberedLines(20), 15 * 9, 13, 2 * 9},
      {"one line up", numberedLines(20), 15 * 9, 1, 14 * 9},
      {"at offset 0", numberedLines(3), 0, 1, 0},
      {"a first line that is empty", "\r\nsecond\r\nthird\r\n", 2, 1, 0},
      // The line feed right after another is never examined: Up passes over the empty line.
      {"bare line feeds with an empty line", "zero\nfirst line\n\nsecond\n", 17, 1, 5},
      {"from the end of the stream", numberedLines(3), 27, 1, 18},
      {"far more lines than the stream has", numberedLines(3), 27, 40, 0},
  };
  for (const Case& c : cases) {
    OpenView v;
    std::FILE* f = openText(c.text);
    v.attach(f);
    // The stream's position is both the input and the result of backLines, hence the seek before
    // and ftello after.
    fseeko(f, c.start, SEEK_SET);
    v.backLines(c.count);
    EXPECT_EQ(ftello(f), c.expected) << c.what;
  }
}

// The walk back as it was first written, kept to hold the block walk to it: one
// byte looked at after another (a byte past the end is no line feed), the byte
// before each line feed passed over, offset 0 never looked at.
FileOffset byteAtATimeBackLines(const std::string& text, FileOffset start, std::uint16_t count) {
  FileOffset p = start;
  FileOffset after = 0;  // where the last read left the stream
  int found = 0;
  // Hence count + 1 line feeds end the walk, and a count of 0 looks for one.
  while (p >= 1 && found <= count) {
    const bool inside = p < FileOffset(text.size());
    after = inside ? p + 1 : p;
    if (inside && text[std::size_t(p)] == '\n') {
      ++found;
      // The step of two passes over the carriage return of a "\r\n" pair, and just as well over a
      // second line feed: of two at 15 and 16, the one at 15 is not counted.
      p -= 2;
    } else {
      --p;
    }
  }
  // With p at 2 or more, the walk can only have ended on its last line feed, and after is the
  // offset behind it. A lower p counts as the start of the text, which includes a last line feed
  // at offset 3 or before.
  return p < 2 ? 0 : after;
}

// Random text of `size` bytes: line feeds with the odds given, each now and then
// after a carriage return or another line feed, and other bytes between.
std::string randomText(std::mt19937& random, std::size_t size, double lineFeedOdds) {
  std::bernoulli_distribution lineFeed(lineFeedOdds), pair(0.5);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out;
  while (out.size() < size) {
    if (lineFeed(random)) {
      // Half of the line feeds get a byte in front, a carriage return or a line feed with equal
      // chance, since the walk passes over that byte without looking at it.
      if (pair(random)) out += pair(random) ? '\r' : '\n';
      out += '\n';
    } else {
      char c = char(byte(random));
      // A line feed drawn by chance becomes 'x', so that the odds alone decide where lines end and
      // odds of 0 give a text without any.
      out += c == '\n' ? 'x' : c;
    }
  }
  // A line feed with its companion can take the text one byte past size.
  out.resize(size);
  return out;
}

TEST_F(FileViewerTest, BackLinesThroughBlocksEndsWhereTheByteAtATimeWalkEnds) {
  // The fixed seed gives the same texts and starts on each run, so a failure can be repeated.
  std::mt19937 random(20261222);
  std::vector<std::string> texts = {
      "",      "\n",     "\n\n",         "\r\n",         "a\n",         "ab\n",
      "abc\n", "abcd\n", "\n\n\n\n\n\n", "\r\n\r\n\r\n", "x\nx\nx\nx\n"};
  // Line feeds on each side of the first block's edges and of later ones.
  for (std::size_t edge : {4096u, 4096u * 3, 4096u * 7, 4096u * 15 + 65536}) {
    // Seven line feeds in a row, from edge - 3 to edge + 3, make the step over the byte before a
    // line feed cross the edge as well.
    std::string t(edge + 8, 'y');
    for (int d = -3; d <= 3; ++d) t[edge + std::size_t(d)] = '\n';
    texts.push_back(t);
  }
  // The largest past the blocks' growing to their full size.
  const std::size_t sizes[] = {8, 100, 5000, 20000, 150000};
  // Odds of 0.0002 give lines of about 5000 bytes, longer than 4096; odds of 0 send the walk all
  // the way to the start.
  const double odds[] = {0.5, 0.1, 0.01, 0.0002, 0};
  for (std::size_t size : sizes)
    for (double o : odds)
      for (int i = 0; i < 4; ++i) texts.push_back(randomText(random, size, o));

  // 65535 asks for 65536 line feeds, one more than a 16-bit counter can count.
  const std::uint16_t counts[] = {0, 1, 2, 13, 40, 65535};
  int walks = 0;
  for (const std::string& t : texts) {
    std::FILE* viewed = openText(t);
    ASSERT_TRUE(viewed);
    OpenView v;
    v.attach(viewed);
    std::uniform_int_distribution<FileOffset> anywhere(0, FileOffset(t.size()));
    // The lowest offsets are tried in each text because the walk treats a position below 2 as the
    // start; the text's size stands for the end of the stream.
    std::vector<FileOffset> starts = {0, 1, 2, 3, 4, FileOffset(t.size())};
    for (int i = 0; i < 12; ++i) starts.push_back(anywhere(random));
    for (std::size_t edge : {4096u, 4096u * 3, 4096u * 7})
      for (int d = -3; d <= 3; ++d) starts.push_back(FileOffset(edge) + d);
    for (FileOffset start : starts) {
      // The starts around the edges are made for short texts too, and those past the end are
      // dropped here.
      if (start < 0 || start > FileOffset(t.size())) continue;
      for (std::uint16_t count : counts) {
        const FileOffset expected = byteAtATimeBackLines(t, start, count);
        fseeko(viewed, start, SEEK_SET);
        v.backLines(count);
        ASSERT_EQ(ftello(viewed), expected)
            << "text of " << t.size() << " bytes, from " << start << ", " << count << " lines";
        ++walks;
      }
    }
  }
  // Guards the loops themselves: if the filter above dropped too many starts, the test would
  // otherwise pass having compared little.
  EXPECT_GT(walks, 10000);
}

// A pending termination signal ends the walk back over a long line and a paint at once,
// not at the next key wait.
TEST_F(FileViewerTest, ATerminationSignalEndsLongWorkAtOnce) {
  // Four MiB with a single line feed as the last byte: a walk back from the end finds no second
  // one before offset 0.
  const std::string longLine = std::string(4 << 20, 'x') + "\n";
  // EXPECT_EXIT runs each kind of work in a child process, so the handlers and the signal do not
  // reach the test run. The signal is raised before the work begins, and the work itself has to
  // notice it: going on to std::exit(0) would be a normal exit, which KilledBySignal does not
  // accept.
  for (const char* work : {"walk back", "paint"}) {
    SCOPED_TRACE(work);
    EXPECT_EXIT(
        {
          OpenView v;
          std::FILE* f = openText(longLine);
          v.attach(f);
          fseeko(f, 0, SEEK_END);
          installSignalHandlers();
          raise(SIGTERM);
          if (std::string(work) == "walk back")
            v.backLines(40);
          else
            v.paint();
          std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
  }
}

TEST_F(FileViewerTest, AReadErrorShowsWhatWasReadAndIsNamedOnTheFrameUntilTheNextKey) {
  std::string text;
  char line[32];
  for (int i = 0; i < 4000; ++i) {
    // Four digits keep each line at ten bytes, so line n starts at offset 10 * n.
    std::snprintf(line, sizeof line, "line %04d\n", i);
    text += line;
  }
  std::FILE* f = openText(text);
  // Once: the read of line 3700 on fails.
  const FailingRead failing(3700 * 10, 1);
  std::vector<std::string> rows;
  // Each call queues one look at the screen, at its place among the typed keys: the first sees the
  // opening, the second the page after Up. A look adds five strings, so rows[0] to rows[4] belong
  // to the first and rows[5] to rows[9] to the second.
  const auto noteRows = [&] {
    screen().whenReached([&] {
      for (const int row : {1, 18, 19, 23}) rows.push_back(rowText(screen(), row, 1, 10));
      rows.push_back(rowText(screen(), 24, 0, 32));
    });
  };
  noteRows();
  screen().typeKeys({"Up"});
  noteRows();
  Pager pager;
  pager.view(3695 * 10, f);
  const std::string blank(10, ' ');
  const std::string frame = utf8("\xC8") + utf8(std::string(32, '\xCD'));
  ASSERT_EQ(rows.size(), 10u);
  // The rows read before the error, and the error's name on the bottom frame row.
  EXPECT_EQ(rows[0], "line 3682 ");
  EXPECT_EQ(rows[1], "line 3699 ");
  EXPECT_EQ(rows[2], blank);
  EXPECT_EQ(rows[3], blank);
  // Columns 0 to 32 are 33 cells: the corner, the 30 characters of the message and two cells of
  // the frame's rule.
  EXPECT_EQ(rows[4], utf8("\xC8") + "Read error: Input/output error" + utf8("\xCD\xCD"));
  // The next key reads again, this time whole, and the frame is whole again.
  EXPECT_EQ(rows[5], "line 3681 ");
  EXPECT_EQ(rows[6], "line 3698 ");
  EXPECT_EQ(rows[7], "line 3699 ");
  EXPECT_EQ(rows[8], "line 3703 ");
  EXPECT_EQ(rows[9], frame);
  EXPECT_EQ(FailingRead::failed(), 1);
}

TEST_F(FileViewerTest, KeysMoveTheTopLine) {
  // 40 lines of nine bytes; the view opens at line 20, so line 7 is on top.
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    long home;
    long expectedTop;
  };
  const Case cases[] = {
      {"opening", {}, 20 * 9, 7 * 9},
      {"opening at offset 0", {}, 0, 0},
      {"Up at offset 0", {"Up", "PgUp"}, 0, 0},
      {"Home after movement", {"Down", "PgDn", "Up", "C-PgDn", "Home"}, 20 * 9, 7 * 9},
      {"Up", {"Up"}, 20 * 9, 6 * 9},
      {"PgUp", {"PgUp"}, 20 * 9, 0},
      {"Down", {"Down", "Down", "Down"}, 20 * 9, 10 * 9},
      {"PgDn", {"PgDn"}, 20 * 9, 27 * 9},
      {"Down to the last line",
       {"PgDn", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
        "Down", "Down"},
       20 * 9,
       39 * 9},
      {"Down past the last line",
       {"PgDn", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
        "Down", "Down", "Down", "Down"},
       20 * 9,
       40 * 9},
      {"Down at the end", {"C-PgDn", "Down", "PgDn"}, 20 * 9, 40 * 9},
      {"Ctrl+PgDn then Up", {"C-PgDn", "Up"}, 20 * 9, 39 * 9},
      {"Ctrl+PgUp goes to the start, not home", {"C-PgUp"}, 20 * 9, 0},
      {"function keys and other keys only repaint", {"F1", "F9", "5"}, 20 * 9, 7 * 9},
      {"Enter closes", {"Enter", "Down"}, 20 * 9, 7 * 9},
  };
  for (const Case& c : cases) {
    OpenView v;
    std::FILE* f = openText(numberedLines(40));
    for (const std::string& key : c.keys) screen().typeKeys({key});
    v.view(c.home, f);
    // When view returns, the stream stands at the top line of the last page.
    EXPECT_EQ(ftello(f), c.expectedTop) << c.what;
  }
  // Unread keys stay queued for the next view, so the case with Enter has to be the last one.
  EXPECT_EQ(screen().keysLeft(), 1u) << "the Down after Enter is left unread";
}

TEST_F(FileViewerTest, OpeningFramesTheWindowAndClosingRestoresTheScreen) {
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      // A cell is two bytes, character then attribute, and a row is 160. Neighbouring cells get
      // different values, so a restore that is shifted or leaves a part out shows in the dump.
      screen().buffer()[row * 160 + column * 2] = std::uint8_t('a' + (row + column) % 26);
      screen().buffer()[row * 160 + column * 2 + 1] = std::uint8_t(row + column);
    }
  const std::string before = screenDump(screen());
  std::vector<std::string> attrRows;
  ViewerPicture rows;
  snapshotViewer(screen(), rows);
  // The attributes have to be taken while the view is open, since closing puts the old screen
  // back.
  screen().whenReached([&] {
    for (int row : {0, 1, 24}) attrRows.push_back(rowAttrs(screen(), row));
  });
  OpenView v;
  v.view(0, openText("first\r\nsecond\r\n"));

  ASSERT_EQ(rows.rows.size(), 23u);
  EXPECT_EQ(rows.rows[0], padded("first"));
  EXPECT_EQ(rows.rows[1], padded("second"));
  EXPECT_EQ(rows.rows[2], padded(""));
  const std::string bar = attrs(colors().CLogBarAttr, 1);
  EXPECT_EQ(attrRows[0], attrs(colors().CLogBarAttr, 80));
  EXPECT_EQ(attrRows[1], bar + attrs(colors().CLogAttr, 78) + bar);
  EXPECT_EQ(attrRows[2], attrs(colors().CLogBarAttr, 80));
  EXPECT_EQ(screenDump(screen()), before);
}

TEST_F(FileViewerTest, DoubleFrameAroundTheWindow) {
  std::string top, sides, bottom;
  screen().whenReached([&] {
    top = rowText(screen(), 0);
    sides = rowText(screen(), 12, 0, 0) + rowText(screen(), 12, 79, 79);
    bottom = rowText(screen(), 24);
  });
  OpenView v;
  v.view(0, openText(""));
  std::string rule;
  for (int i = 0; i < 78; ++i) rule += "═";
  EXPECT_EQ(top, "╔" + rule + "╗");
  EXPECT_EQ(sides, "║║");
  EXPECT_EQ(bottom, "╚" + rule + "╝");
}

TEST_F(FileViewerTest, HorizontalScrollStopsAtItsLimitsAndSurvivesTheNextOpening) {
  OpenView v;
  // More presses than the limit of 255, so the scroll has to stop there and not run on.
  for (int i = 0; i < 300; ++i) screen().typeKeys({"Right"});
  v.view(0, openText("abc\r\n"));
  EXPECT_EQ(v.scroll(), 255);

  // The same view object is opened again and starts from its kept scroll: 255 - 10 = 245. A new
  // object here would start from 0.
  for (int i = 0; i < 10; ++i) screen().typeKeys({"Left"});
  v.view(0, openText("abc\r\n"));
  EXPECT_EQ(v.scroll(), 245) << "kept from the first opening";

  for (int i = 0; i < 300; ++i) screen().typeKeys({"Left"});
  v.view(0, openText("abc\r\n"));
  EXPECT_EQ(v.scroll(), 0);

  screen().typeKeys({"Right", "Right", "Home"});
  v.view(0, openText("abc\r\n"));
  EXPECT_EQ(v.scroll(), 0) << "Home resets the scroll";
}

TEST_F(FileViewerTest, LinesAreCutAtTheScrollAndAt78Cells) {
  // 80 letters, two more than the window is wide; changing letters show where a cut fell.
  std::string longLine;
  for (int i = 0; i < 80; ++i) longLine += char('A' + i % 26);
  const std::string text = longLine + "\r\nabc\r\nabcdef\r\n";
  struct Case {
    int rights;
    std::string row1, row2, row3;
  };
  // A scroll of 3 leaves 77 of the 80 letters and one blank cell, nothing of "abc", and "def" of
  // "abcdef". A scroll of 5 leaves 75 letters and three blanks.
  const Case cases[] = {
      {0, longLine.substr(0, 78), padded("abc"), padded("abcdef")},
      // 77 letters, then the carriage return, which draws nothing.
      {3, longLine.substr(3, 77) + " ", padded(""), padded("def")},
      {5, longLine.substr(5, 75) + "   ", padded(""), padded("f")},
  };
  for (const Case& c : cases) {
    ViewerPicture rows;
    std::string frame;
    // The scroll keys are queued before the snapshot, so the picture shows the page already
    // scrolled.
    for (int i = 0; i < c.rights; ++i) screen().typeKeys({"Right"});
    snapshotViewer(screen(), rows);
    screen().whenReached([&] { frame = rowText(screen(), 1, 79, 79); });
    OpenView v;
    v.view(0, openText(text));
    ASSERT_EQ(rows.rows.size(), 23u);
    EXPECT_EQ(frame, "║") << "the frame stays whole";
    EXPECT_EQ(rows.rows[0], c.row1) << c.rights;
    EXPECT_EQ(rows.rows[1], c.row2) << c.rights;
    EXPECT_EQ(rows.rows[2], c.row3) << c.rights;
  }
}

TEST_F(FileViewerTest, DrawLineDecodesAttributeEscapes) {
  struct Case {
    const char* what;
    std::string line;
    std::int16_t scroll;
    std::string text;
    std::string attributes;
  };
  // Byte 27 makes the byte after it the colour of what follows. Escapes in the part cut off on the
  // left still count: with a scroll of 1 the x is gone, yet y and z take 0x4E, the last colour set
  // before them. In the last case 'b' is taken as colour 0x62. Some literals are split because a
  // hex escape would otherwise swallow the letters c and d as further digits.
  const Case cases[] = {
      {"colour change",
       "ab\x1b\x1F"
       "cd",
       0, "abcd", "17171F1F"},
      {"escape as the last byte", "ab\x1b", 0, "ab  ", "17170707"},
      {"escapes take no column",
       "\x1b\x1F"
       "x\x1b\x4Eyz",
       1, "yz  ", "4E4E0707"},
      {"escape right at the cut", "x\x1b\x2Fyz", 1, "yz  ", "2F2F0707"},
      {"a byte 27 inside a line eats the next byte",
       "a\x1b"
       "bc",
       0, "ac  ", "17620707"},
  };
  for (const Case& c : cases) {
    // The blank row in 0x07 tells drawn cells from untouched ones, and columns 0 to 9 show that
    // text cut off by the scroll does not land left of the starting column.
    for (int column = 0; column < 80; ++column) {
      screen().buffer()[5 * 160 + column * 2] = ' ';
      screen().buffer()[5 * 160 + column * 2 + 1] = 0x07;
    }
    OpenView v;
    v.setScroll(c.scroll);
    v.drawLine(c.line.c_str(), Row(5), Column(10), 0x17);
    EXPECT_EQ(rowText(screen(), 5, 10, 13), c.text) << c.what;
    EXPECT_EQ(rowAttrs(screen(), 5, 10, 13), c.attributes) << c.what;
    EXPECT_EQ(rowText(screen(), 5, 0, 9), std::string(10, ' ')) << c.what;
  }
}

TEST_F(FileViewerTest, PlainPaintSplitsALongLineThatDownSkipsWhole) {
  const std::string text = std::string(300, 'x') + "\r\nnext\r\n";
  ViewerPicture opening, afterDown;
  snapshotViewer(screen(), opening);
  screen().typeKeys({"Down"});
  snapshotViewer(screen(), afterDown);
  OpenView v;
  v.view(0, openText(text));
  ASSERT_EQ(opening.rows.size(), 23u);
  EXPECT_EQ(opening.rows[0], std::string(78, 'x'));
  // The painter takes the line in pieces of up to 254 characters and gives each a row: the first
  // shows 78 of its 254, the second the remaining 46. Down goes by line feeds instead, so a single
  // press passes both pieces.
  EXPECT_EQ(opening.rows[1], padded(std::string(300 - 254, 'x')));
  EXPECT_EQ(opening.rows[2], padded("next"));
  ASSERT_EQ(afterDown.rows.size(), 23u);
  EXPECT_EQ(afterDown.rows[0], padded("next"));
  EXPECT_EQ(afterDown.rows[1], padded(""));
}

TEST_F(FileViewerTest, EmptyStreamPaintsBlankRowsAndStillCloses) {
  ViewerPicture rows;
  screen().typeKeys({"Down", "PgDn", "Up", "Right"});
  snapshotViewer(screen(), rows);
  // The Down after Esc must stay unread: it shows that Esc closed the view, not the end of the
  // typed keys.
  screen().typeKeys({"Esc", "Down"});
  OpenView v;
  std::FILE* f = openText("");
  v.view(0, f);
  ASSERT_EQ(rows.rows.size(), 23u);
  for (const std::string& row : rows.rows) EXPECT_EQ(row, padded(""));
  EXPECT_EQ(ftello(f), 0);
  EXPECT_EQ(screen().keysLeft(), 1u);
}

// A page that records the keys the pager hands on to it.
class KeyNotingPage : public ReportView {
 public:
  std::vector<int> keys;

 protected:
  // Only records the key, so a key handed on changes nothing on the page.
  void otherKey(int key) override { keys.push_back(key); }
};

TEST_F(FileViewerTest, KeysThePagerDoesNotKnowGoToThePage) {
  KeyNotingPage page;
  // n, N, / and ? are the pager's own: its search.
  screen().typeKeys({"q", "Down", "F1", "x", "5", "Enter", "N"});
  page.view(0, openText(numberedLines(3)));
  // Down is handled by the pager itself, F1 is not handed on, and N stands behind Enter, which has
  // closed the page by then.
  EXPECT_EQ(page.keys, (std::vector<int>{'q', 'x', '5'}))
      << "not the prefixed keys, their scan codes, Enter, or what follows it";
}

}  // namespace
}  // namespace kdw::test
