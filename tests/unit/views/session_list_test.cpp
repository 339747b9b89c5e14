// The session list pane on the in-memory console: its picture, cell for cell,
// and the bar's and the page's movements.
#include "views/session_list_window.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "log/day_index.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "screen/console.h"
#include "support/fixture.h"
#include "support/record_fields.h"
#include "support/screen_text.h"
#include "views/color_scheme.h"

namespace kdw::test {
namespace {

// Default colours.
constexpr unsigned W = 0x1F;          // CWinAttr, and CBarAttr and CLineNAttr as well
constexpr unsigned kUnused = 0x18;    // CLineUAttr
constexpr unsigned kFiltered = 0x1B;  // CLineAAttr
constexpr unsigned kLost = 0x4F;      // CLogLostCarrierAttr

// The rows share their separators at columns 0, 3, 12, 43, 52, 62 and 79, and every attribute run
// and column range in the tests is counted from these positions. Count cells when changing a
// picture, not the string's size, since a box character can take several bytes.
const std::string kHeader =
    "│  │  Time  │          System              │   Len  │Files r/s│   Bytes r/s    │";
const std::string kSeparator =
    "├──┼────────┼──────────────────────────────┼────────┼─────────┼────────────────┤";
const std::string kEmptyRow =
    "│  │        │                              │        │         │                │";
const std::string kBottom =
    "└──┴────────┴──────────────────────────────┴────────┴─────────┴────────────────┘";
// Nine boxes of three cells and one of five make 32 cells, which fill columns 1 to 32 of the top
// border.
const std::string kStrip = "[1][2][3][4][5][6][7][8][9][All]";

// The top border with the line strip and the two boxes over it.
std::string topRow(const std::string& dateBox, const std::string& counterBox) {
  // With a ten-cell date box and a nine-cell counter box the row comes to 80 cells: the date
  // stands at columns 36 to 45 and the counter at 65 to 73. A counter of another width needs its
  // own picture, because the border pieces here have fixed lengths.
  return "┌" + kStrip + "───" + dateBox + "──────┬─────────┬──" + counterBox + "─────┐";
}

// A session row's attributes: the first column, the separators and a blank marker in CWinAttr.
std::string sessionAttrs(unsigned row, unsigned marker = W) {
  // The runs follow the columns: border, marker, line digit, then time 8, system 30, length 8,
  // files 9 and bytes 16, each behind a separator, 80 cells in all. Each cell becomes two
  // characters of the result, which is why a later test cuts the first 50 cells with substr(0,
  // 100).
  return attrs(W, 1) + attrs(marker, 1) + attrs(row, 1) + attrs(W, 1) + attrs(row, 8) +
         attrs(W, 1) + attrs(row, 30) + attrs(W, 1) + attrs(row, 8) + attrs(W, 1) + attrs(row, 9) +
         attrs(W, 1) + attrs(row, 16) + attrs(W, 1);
}

// Holds only pointers, so the texts must live until record() has put them into a SessionFields.
struct Fields {
  SessionKind kind;
  const char* line;
  const char* time;
  const char* with;
  const char* length;
  const char* files;
  const char* bytes;
};

// The carrier flag is not set here; a test that wants the marker sets carrierLost on the result.
SessionFields record(const Fields& f, const char* date = "22/12/26") {
  SessionFields r;
  r.kind = f.kind;
  put(r.line, f.line);
  put(r.time, f.time);
  put(r.sessionWith, f.with);
  put(r.length, f.length);
  put(r.files, f.files);
  put(r.bytes, f.bytes);
  put(r.date, date);
  return r;
}

// The leading blanks in files and bytes belong to the texts and appear in the expected rows.
const Fields kPlain = {
    SessionKind::Incoming, "1", "10:00:00", "Some BBS", "00:01:02", " 3/4", " 120/340"};

std::string number(int i) {
  // Eight digits fill the time column, columns 4 to 11, exactly, so reading those cells back tells
  // which session a row shows.
  char text[16];
  std::snprintf(text, sizeof text, "%08d", i);
  return text;
}

// Rows 0 to 14, glyphs and attributes, for comparing whole pictures of the pane.
std::string paneDump(const MemoryConsole& c) {
  std::string out;
  for (int row = 0; row <= 14; ++row) out += rowText(c, row) + " " + rowAttrs(c, row) + "\n";
  return out;
}

class SessionListTest : public KdwTest {
 protected:
  // Incoming sessions whose times are their indexes, as eight digits.
  void numberedSessions(int count) {
    for (int i = 0; i < count; ++i) {
      char date[16];
      // Days run from 01 to 28 and start over, so the date also follows from the index: 27 gives
      // 28/12/26, 28 gives 01/12/26 again, and 999 gives 20/12/26.
      std::snprintf(date, sizeof date, "%02d/12/26", 1 + i % 28);
      Fields f = kPlain;
      // A named string keeps the characters alive for f.time until record() has read them at the
      // end of this pass.
      const std::string time = number(i);
      f.time = time.c_str();
      testLog().sessions.push_back(record(f, date));
    }
  }

  // The pane, loading through a stand-in that leaves what the loader would have left:
  // the table's records counted (or loadedCount_ when set), on day dayIndex_ with its lines.
  SessionListWindow pane() {
    // The loader reads loadedCount_, dayIndex_ and the log when load() runs, not when the pane is
    // made, so a test may set them after pane() as long as it does so before loaded(). It captures
    // the fixture and ignores the date and filter passed to it.
    return SessionListWindow{{Column(0), Row(0), Column(79), Row(14)},
                             log().sessions,
                             [this](SessionLoadState& s, const char*, char) {
                               // Zero is a real count, that of an empty day, so only a negative
                               // loadedCount_ stands for the size of the table.
                               s.loadedCount = loadedCount_ >= 0
                                                   ? loadedCount_
                                                   : std::int32_t(testLog().sessions.size());
                               s.dayIndex = dayIndex_;
                               // Tests also set dayIndex_ to 1 and 65535 with a single day in the
                               // table, so record() has to answer for an index that has no day.
                               s.day.lineUsed = testLog().days.record(dayIndex_).lineUsed;
                             }};
  }
  static void loaded(SessionListWindow& list, char filter = '0') { list.load("22/12/26", filter); }

  std::int32_t loadedCount_ = -1;
  std::uint16_t dayIndex_ = 0;

  // A list of `count` numbered sessions, opened with `first` in the first row and the bar on `bar`.
  void openWithNumberedSessions(SessionListWindow& list, int count, int first, int bar) {
    testLog().sessions.clear();
    numberedSessions(count);
    loaded(list);
    // Loading comes before this call because placeBar limits the index to the loaded count, and
    // the list is opened last so that its first picture already has the bar in place. With first
    // 990 and bar 9 the bar is asked for at index 999 on row 9.
    list.placeBar(first + bar, bar);
    list.openList();
  }

  // The numbered sessions as they must stand with `first` in the first row, the bar on `bar`.
  void expectList(int count, int first, int bar) {
    // The list has eleven rows, screen rows 3 to 13. A filled row is checked by its time and its
    // colours, an empty one by its whole text.
    for (int i = 0; i <= 10; ++i) {
      const int index = first + i;
      SCOPED_TRACE(testing::Message() << "list row " << i);
      if (index < count) {
        EXPECT_EQ(rowText(screen(), 3 + i, 4, 11), number(index));
        EXPECT_EQ(rowAttrs(screen(), 3 + i), sessionAttrs(i == bar ? 0x9A : 0x1A));
      } else {
        EXPECT_EQ(rowText(screen(), 3 + i), kEmptyRow);
      }
    }
    char counter[32];
    // Fits counts from 1 to 999 only: "[%03d/%03d]" is then nine cells, just columns 65 to 73. A
    // longer number widens the box, and an empty day shows a blank one.
    std::snprintf(counter, sizeof counter, "[%03d/%03d]", count, first + bar + 1);
    EXPECT_EQ(rowText(screen(), 0, 65, 73), counter);
  }
};

TEST_F(SessionListTest, ConstructionStartsAtTheTopAndTheBarsPlaceIsKeptWhole) {
  SessionListWindow list = pane();
  EXPECT_EQ(list.firstShown(), 0);
  EXPECT_EQ(list.barRow(), 0);
  EXPECT_EQ(list.sessionUnderCursor(), 0);
  EXPECT_EQ(list.sessionUnderBar(), nullptr);

  // A day of more sessions than 16 bits count; the table holds only the first three.
  numberedSessions(3);
  // The count passes 65,535 so that an index cut to 16 bits would show: 65536 would turn into 0
  // and 65539 into 3.
  loadedCount_ = 140000;
  loaded(list);
  struct Case {
    std::int32_t index, row;
    std::int32_t firstShown, barRow;
  };
  // The index is first limited to 0 up to count - 1, then the row to 0 up to 10 and to no more
  // than the index, and the first row shown is index minus row. So 139999 on row 20 becomes row 10
  // with 139989 on top, and 2 on row 10 becomes row 2 with 0 on top.
  const Case cases[] = {
      {14, 4, 10, 4},       {65535, 10, 65525, 10},   {65536, 0, 65536, 0},
      {65539, 3, 65536, 3}, {70000, 0, 70000, 0},     {2, 10, 0, 2},
      {-5, 3, 0, 0},        {139999, 20, 139989, 10}, {200000, 0, 139999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " on row " << c.row);
    list.placeBar(c.index, c.row);
    EXPECT_EQ(list.firstShown(), c.firstShown);
    EXPECT_EQ(list.barRow(), c.barRow);
    const std::int32_t under = c.firstShown + c.barRow;
    EXPECT_EQ(list.sessionUnderCursor(), under);
    // Only the three records the table holds can be under the bar; 65,536 is none of them.
    EXPECT_EQ(list.sessionUnderBar(),
              under < 3 ? &testLog().sessions[std::size_t(under)] : nullptr);
  }
  // The last case left 139999 in the first row, so both values really have to return to zero.
  list.toTop();
  EXPECT_EQ(list.firstShown(), 0);
  EXPECT_EQ(list.barRow(), 0);
}

TEST_F(SessionListTest, AnEmptyDayShowsTheTableLinesElevenEmptyRowsAndNoBar) {
  // The loader can leave an incomplete record in the table of a day it counts empty.
  testLog().sessions = {record(kPlain), record(kPlain)};
  loadedCount_ = 0;
  SessionListWindow list = pane();
  loaded(list);
  list.openList();

  // Without a session the boxes keep their brackets and widths and have blanks inside.
  EXPECT_EQ(rowText(screen(), 0), topRow("[        ]", "[       ]"));
  // After the corner come nine unused lines of three cells, then the five cells of [All], which is
  // marked because filter '0' selects every line. The other 47 cells are border and boxes.
  EXPECT_EQ(rowAttrs(screen(), 0),
            attrs(W, 1) + attrs(kUnused, 27) + attrs(kFiltered, 5) + attrs(W, 47));
  EXPECT_EQ(rowText(screen(), 1), kHeader);
  EXPECT_EQ(rowText(screen(), 2), kSeparator);
  for (int row = 3; row <= 13; ++row) EXPECT_EQ(rowText(screen(), row), kEmptyRow) << row;
  EXPECT_EQ(rowText(screen(), 14), kBottom);
  for (int row = 1; row <= 14; ++row) EXPECT_EQ(rowAttrs(screen(), row), attrs(W, 80)) << row;
  EXPECT_EQ(rowText(screen(), 15), std::string(80, ' '));  // the pane keeps to its rows
  EXPECT_EQ(rowAttrs(screen(), 15), attrs(0x07, 80));

  // No movement changes the picture, and no session is ever under the bar, whatever
  // index the movements leave there.
  const std::string before = paneDump(screen());
  EXPECT_EQ(list.sessionUnderBar(), nullptr);
  // The braces deduce one element type, so every function named here must have the same signature.
  // Moving down comes first, so the upward moves start from whatever index the downward ones left.
  for (auto move :
       {&SessionListWindow::pageDown, &SessionListWindow::lineDown, &SessionListWindow::lineUp,
        &SessionListWindow::pageUp, &SessionListWindow::lineUp}) {
    (list.*move)();
    EXPECT_EQ(paneDump(screen()), before);
    EXPECT_EQ(list.sessionUnderBar(), nullptr);
  }
}

TEST_F(SessionListTest, EachPartOfThePaneTakesItsOwnColour) {
  // By default the window, the bar and the used lines share one colour; here each has its own, so
  // a part drawn with a neighbour's colour fails. No cell expects CIncAttr, because the only
  // session is under the bar.
  ColorScheme& c = colors();
  c.CWinAttr = 0x17;
  c.CBarAttr = 0x70;
  c.CLineNAttr = 0x3F;
  c.CLineUAttr = 0x38;
  c.CLineAAttr = 0x3B;
  c.CIncAttr = 0x12;
  c.CIncCurAttr = 0x92;
  c.CLogLostCarrierAttr = 0x4C;
  SessionFields r = record(kPlain);
  r.carrierLost = 1;
  testLog().sessions.push_back(r);
  testLog().days[0].lineUsed[0] = 1;
  SessionListWindow list = pane();
  loaded(list);
  list.openList();

  EXPECT_EQ(rowAttrs(screen(), 0), attrs(0x70, 1) + attrs(0x3F, 3) + attrs(0x38, 24) +
                                       attrs(0x3B, 5) + attrs(0x70, 3) + attrs(0x17, 10) +
                                       attrs(0x70, 19) + attrs(0x17, 9) + attrs(0x70, 6));
  for (int row : {1, 2})
    EXPECT_EQ(rowAttrs(screen(), row), attrs(0x70, 1) + attrs(0x17, 78) + attrs(0x70, 1)) << row;
  EXPECT_EQ(rowAttrs(screen(), 3), attrs(0x17, 1) + attrs(0x4C, 1) + attrs(0x92, 1) +
                                       attrs(0x17, 1) + attrs(0x92, 8) + attrs(0x17, 1) +
                                       attrs(0x92, 30) + attrs(0x17, 1) + attrs(0x92, 8) +
                                       attrs(0x17, 1) + attrs(0x92, 9) + attrs(0x17, 1) +
                                       attrs(0x92, 16) + attrs(0x17, 1));
  // In the list rows the outer borders take the window colour as well, unlike those of rows 1 and
  // 2 and the bottom row.
  for (int row = 4; row <= 13; ++row) EXPECT_EQ(rowAttrs(screen(), row), attrs(0x17, 80)) << row;
  EXPECT_EQ(rowAttrs(screen(), 14), attrs(0x70, 80));
}

TEST_F(SessionListTest, ASessionRowTakesTheColourOfItsKind) {
  struct Case {
    Fields fields;
    const char* text;
    unsigned attribute;
  };
  // The texts also show how a field fits its column: time and length are set to the right, so
  // "9:05" gets four blanks before it, while files and bytes are set to the left. A system name
  // stops after 30 cells, bytes after 16, and line "58" shows only its 5.
  const Case cases[] = {
      {kPlain, "│ 1│10:00:00│Some BBS                      │00:01:02│ 3/4     │ 120/340        │",
       0x1A},
      {{SessionKind::Outgoing, "2", "9:05", "A system name that is longer than thirty", "0:12",
        "12/0", "1234567/890123456789"},
       "│ 2│    9:05│A system name that is longer t│    0:12│12/0     │1234567/89012345│",
       0x1E},
      {{SessionKind::Human, "3", "11:22:33", " Human call", " ???", " ???", " ???"},
       "│ 3│11:22:33│ Human call                   │     ???│ ???     │ ???            │",
       0x1C},
      {{SessionKind::Voice, "4", "12:00:00", " Voice", " ", " ", " "},
       "│ 4│12:00:00│ Voice                        │        │         │                │",
       0x1C},
      {{SessionKind::Other, "58", "13:00:00", " Other connection", " ", " ", " "},
       "│ 5│13:00:00│ Other connection             │        │         │                │",
       0x1C},
      {{SessionKind::None, "6", "14:00:00", "Mixed", "00:00:10", "1/1", "10/10"},
       "│ 6│14:00:00│Mixed                         │00:00:10│1/1      │10/10           │",
       W},
  };
  testLog().sessions.push_back(record(kPlain));  // the bar stands on this one
  for (const Case& c : cases) testLog().sessions.push_back(record(c.fields));
  SessionListWindow list = pane();
  loaded(list);
  list.openList();
  // The bar's session takes row 3, so the cases start at row 4 and all appear in their normal
  // colours.
  int row = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rowText(screen(), row), c.text);
    EXPECT_EQ(rowAttrs(screen(), row), sessionAttrs(c.attribute));
    ++row;
  }
  for (; row <= 13; ++row) EXPECT_EQ(rowText(screen(), row), kEmptyRow);
}

TEST_F(SessionListTest, TheBarShowsTheRowInTheCursorColoursAndKeepsTheCarrierMarker) {
  struct Case {
    SessionKind kind;
    unsigned normal, cursor;
  };
  // A session of kind None has the same colour with and without the bar, so only its place in the
  // list and the counter tell where the bar is.
  const Case cases[] = {
      {SessionKind::Incoming, 0x1A, 0x9A},
      {SessionKind::Outgoing, 0x1E, 0x9E},
      {SessionKind::Human, 0x1C, 0x9C},
      {SessionKind::None, W, W},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    testLog().sessions.clear();
    Fields f = kPlain;
    f.kind = c.kind;
    SessionFields r = record(f);
    r.carrierLost = 1;
    // Two equal records put the same text on rows 3 and 4, the first under the bar and the second
    // not. Only the colours of the fields may differ; the ! keeps its own on both rows.
    testLog().sessions = {r, r};
    SessionListWindow list = pane();
    loaded(list);
    list.openList();
    const std::string text =
        "│!1│10:00:00│Some BBS                      │00:01:02│ 3/4     │ 120/340        │";
    EXPECT_EQ(rowText(screen(), 3), text);
    EXPECT_EQ(rowAttrs(screen(), 3), sessionAttrs(c.cursor, kLost));
    EXPECT_EQ(rowText(screen(), 4), text);
    EXPECT_EQ(rowAttrs(screen(), 4), sessionAttrs(c.normal, kLost));
  }
}

TEST_F(SessionListTest, TheBoxesShowTheDateUnderTheBarAndTheCounter) {
  struct Case {
    int count, firstShown, barRow;
    const char* top;  // columns 36 to 79
  };
  // The counter shows the index plus one, with at least three digits: in the fourth case the bar
  // is on index 999, which gives 1000/1000. The box starts at column 65 and grows to the right
  // over the border, so 70000/70000 ends at column 77.
  const Case cases[] = {
      {15, 0, 2, "[03/12/26]──────┬─────────┬──[015/003]─────┐"},
      {7, 0, 0, "[01/12/26]──────┬─────────┬──[007/001]─────┐"},
      {1000, 0, 0, "[01/12/26]──────┬─────────┬──[1000/001]────┐"},
      {1000, 990, 9, "[20/12/26]──────┬─────────┬──[1000/1000]───┐"},
      {70000, 69989, 10, "[28/12/26]──────┬─────────┬──[70000/70000]─┐"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    SessionListWindow list = pane();
    openWithNumberedSessions(list, c.count, c.firstShown, c.barRow);
    EXPECT_EQ(rowText(screen(), 0, 36, 79), c.top);
    // Frame and boxes share a default colour, so these 47 cells form one run whatever the width of
    // the box.
    EXPECT_EQ(rowAttrs(screen(), 0, 33, 79), attrs(W, 47));
    EXPECT_EQ(rowText(screen(), 3 + c.barRow, 4, 11), number(c.firstShown + c.barRow));
  }
}

// The box takes the digits it needs and never reaches the corner; a narrower box gives the
// border back, in the frame's colour.
TEST_F(SessionListTest, TheCounterBoxWidensWithItsDigitsAndGivesTheBorderBack) {
  colors().CWinAttr = 0x17;
  colors().CBarAttr = 0x70;
  // Three records are enough, since the counter goes by the loaded count and not by the table.
  numberedSessions(3);
  SessionListWindow list = pane();
  struct Step {
    std::int32_t count, index;
    bool lineUp;      // reach the index by Up from the one after it, which redraws only the bar
    const char* top;  // columns 52 to 79
    int boxFrom, boxWidth;
  };
  // The box starts at column 65 while it can end by column 78, and further left otherwise. Fifteen
  // cells from 65 would cover the corner at 79, so 100000/100000 starts at 64; seventeen start at
  // 62 and hide the tee there, which the next, narrower box must bring back.
  const Step steps[] = {
      {70000, 69999, false, "┬─────────┬──[70000/70000]─┐", 65, 13},
      {70000, 9998, true, "┬─────────┬──[70000/9999]──┐", 65, 12},
      {100000, 99999, false, "┬─────────┬─[100000/100000]┐", 64, 15},
      {100000, 0, false, "┬─────────┬──[100000/001]──┐", 65, 12},
      {1000000, 999999, false, "┬─────────[1000000/1000000]┐", 62, 17},
      {0, 0, false, "┬─────────┬──[       ]─────┐", 65, 9},
      {7, 6, false, "┬─────────┬──[007/007]─────┐", 65, 9},
  };
  bool opened = false;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.top);
    loadedCount_ = s.count;
    loaded(list);
    // For the Up step the bar first stands at index 9999, whose box reads 70000/10000 and is one
    // cell wider. Row 5 leaves room to go up without scrolling, so lineUp itself has to return
    // that cell to the border.
    list.placeBar(s.lineUp ? s.index + 1 : s.index, 5);
    // The list is opened once only, so in the later steps drawList and lineUp have to clear what a
    // wider box left behind.
    if (!opened) list.openList();
    opened = true;
    list.drawList();
    if (s.lineUp) list.lineUp();
    EXPECT_EQ(rowText(screen(), 0, 52, 79), s.top);
    // The three runs add up to the 34 cells of columns 46 to 79 for any box, so a new step needs
    // only its start and width.
    EXPECT_EQ(rowAttrs(screen(), 0, 46, 79), attrs(0x70, s.boxFrom - 46) + attrs(0x17, s.boxWidth) +
                                                 attrs(0x70, 80 - s.boxFrom - s.boxWidth));
    // The frame's other rows stay as they are.
    EXPECT_EQ(rowText(screen(), 1), kHeader);
    EXPECT_EQ(rowText(screen(), 2), kSeparator);
    EXPECT_EQ(rowText(screen(), 14), kBottom);
  }
}

TEST_F(SessionListTest, TheLineStripMarksTheUsedLinesAndTheFilter) {
  struct Case {
    const char* name;
    char filter;
    std::vector<int> usedLines;
    std::uint16_t dayIndex;
    std::string attributes;  // columns 1 to 32
  };
  const std::vector<Case> cases = {
      {"filter 3, lines 1 and 3 used",
       '3',
       {1, 3},
       0,
       attrs(W, 3) + attrs(kUnused, 3) + attrs(kFiltered, 3) + attrs(kUnused, 18) + attrs(W, 5)},
      {"all lines, 2 and 9 used",
       '0',
       {2, 9},
       0,
       attrs(kUnused, 3) + attrs(W, 3) + attrs(kUnused, 18) + attrs(W, 3) + attrs(kFiltered, 5)},
      {"filter 9 on an unused line",
       '9',
       {},
       0,
       attrs(kUnused, 24) + attrs(kFiltered, 3) + attrs(W, 5)},
      {"filter 1",
       '1',
       {1, 2},
       0,
       attrs(kFiltered, 3) + attrs(W, 3) + attrs(kUnused, 21) + attrs(W, 5)},
      {"a date without a record: the terminator",
       '0',
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       1,
       attrs(kUnused, 27) + attrs(kFiltered, 5)},
      {"a day index beyond the table",
       '0',
       {1, 2, 3, 4, 5, 6, 7, 8, 9},
       65535,
       attrs(kUnused, 27) + attrs(kFiltered, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a fresh table clears the previous case's lines. With a count of 1 only index 0
    // is a day; the last two cases mark all nine lines there, so a strip that fell back to day 0
    // would show them as used.
    testLog().days = DayTable{};
    testLog().days.count = 1;
    for (int d : c.usedLines) testLog().days[0].lineUsed[std::size_t(d - 1)] = 1;
    dayIndex_ = c.dayIndex;
    SessionListWindow list = pane();
    loaded(list, c.filter);
    list.openList();
    EXPECT_EQ(rowText(screen(), 0, 1, 32), kStrip);
    EXPECT_EQ(rowAttrs(screen(), 0, 1, 32), c.attributes);
  }
}

TEST_F(SessionListTest, AnEmptyLineShiftsTheRowLeftAndLeavesColumn79Alone) {
  Fields f = kPlain;
  f.line = "";
  testLog().sessions = {record(kPlain), record(f)};
  SessionListWindow list = pane();
  loaded(list);
  list.openList();
  // Written after the list has opened, so it is the coming drawList that must leave this cell
  // alone. The row without its line digit is 79 cells long and ends at column 78.
  VioWrtCharStrAtt("#", 1, Row(4), Column(79), 0x47);
  list.drawList();
  EXPECT_EQ(rowText(screen(), 4),
            "│ │10:00:00│Some BBS                      │00:01:02│ 3/4     │ 120/340        │#");
  const unsigned A = 0x1A;
  // The first run is three cells, border, marker and separator, where a full row has the line
  // digit between the last two.
  EXPECT_EQ(rowAttrs(screen(), 4), attrs(W, 3) + attrs(A, 8) + attrs(W, 1) + attrs(A, 30) +
                                       attrs(W, 1) + attrs(A, 8) + attrs(W, 1) + attrs(A, 9) +
                                       attrs(W, 1) + attrs(A, 16) + attrs(W, 1) + attrs(0x47, 1));
  EXPECT_EQ(rowText(screen(), 5), kEmptyRow);  // the next row starts at column 0 again
}

TEST_F(SessionListTest, AFieldFilledToItsLastByteIsReadNoFurther) {
  SessionFields r = record(kPlain);
  // Eight characters fill the field, but its column is nine cells wide, so the ninth must stay
  // blank; a character there would mean that the drawing read on past the field.
  put(r.files, "ABCDEFGH");  // no room left for the NUL
  put(r.bytes, "XYZ");
  testLog().sessions = {r};
  SessionListWindow list = pane();
  loaded(list);
  list.openList();
  EXPECT_EQ(rowText(screen(), 3, 52, 79), "│ABCDEFGH │XYZ             │");
}

TEST_F(SessionListTest, ACountAheadOfTheTableDrawsEmptyRowsInTheirPlaces) {
  testLog().sessions = {record(kPlain)};
  SessionListWindow list = pane();
  loadedCount_ = 3;
  loaded(list);
  // Index 1 is within the count of 3 but has no record. The counter still reads 003/002, while the
  // date box is blank because there is no session to take a date from.
  list.placeBar(1, 1);
  list.openList();
  EXPECT_EQ(rowAttrs(screen(), 3), sessionAttrs(0x1A));
  for (int row = 4; row <= 13; ++row) EXPECT_EQ(rowText(screen(), row), kEmptyRow) << row;
  EXPECT_EQ(rowText(screen(), 14), kBottom);
  EXPECT_EQ(rowText(screen(), 0, 36, 45), "[        ]");
  EXPECT_EQ(rowText(screen(), 0, 65, 73), "[003/002]");
}

TEST_F(SessionListTest, MovesWithinThePageShowOnlyTheirStrips) {
  numberedSessions(5);
  SessionListWindow list = pane();
  loaded(list);
  list.openList();
  // Makes the shown screen equal to the buffer, so that each difference after lineDown comes from
  // that one move.
  list.show();
  list.lineDown();

  // The first 50 cells of the two bar rows and of the top row are shown at once ...
  EXPECT_EQ(rowAttrs(screen(), 3, 0, 49, Source::Shown), sessionAttrs(0x1A).substr(0, 100));
  EXPECT_EQ(rowAttrs(screen(), 4, 0, 49, Source::Shown), sessionAttrs(0x9A).substr(0, 100));
  EXPECT_EQ(rowText(screen(), 0, 0, 49, Source::Shown), rowText(screen(), 0, 0, 49));
  // ... the rest waits for the key loop's show.
  EXPECT_EQ(rowAttrs(screen(), 3, 50, 79, Source::Shown), sessionAttrs(0x9A).substr(100));
  EXPECT_EQ(rowAttrs(screen(), 4, 50, 79, Source::Shown), sessionAttrs(0x1A).substr(100));
  // The counter lies beyond the strip's last column, 49, so the old number stays on the screen
  // until show(), while the date box at columns 36 to 45 changes at once.
  EXPECT_EQ(rowText(screen(), 0, 65, 73, Source::Shown), "[005/001]");
  EXPECT_EQ(rowText(screen(), 0, 65, 73), "[005/002]");
  list.show();
  EXPECT_EQ(screenDump(screen(), Source::Shown), screenDump(screen()));

  // Scrolling rewrites the list into the buffer and shows only the strips of the bar.
  testLog().sessions.clear();
  numberedSessions(15);
  loaded(list);
  // On the last row of the list the next lineDown has to scroll: index 1 comes to the top and the
  // bar stays on row 10.
  list.placeBar(10, 10);
  list.drawList();
  list.show();
  list.lineDown();
  // The shown row 3 still has session 0 while the buffer already has session 1.
  EXPECT_EQ(rowText(screen(), 3, 4, 11, Source::Shown), number(0));
  EXPECT_EQ(rowText(screen(), 3, 4, 11), number(1));
  EXPECT_EQ(rowText(screen(), 13, 0, 49, Source::Shown), rowText(screen(), 13, 0, 49));
}

TEST_F(SessionListTest, TheBarAndThePageMove) {
  enum class Key { Down, Up, PgDn, PgUp };
  struct Step {
    Key key;
    int firstShown, barRow;  // after the key
  };
  struct Case {
    const char* name;
    int count, firstShown, barRow;
    std::vector<Step> steps;
  };
  // A page moves by ten although eleven rows are visible, so the last row becomes the first of the
  // next page. PgDn shortens the bar's row to the sessions left: from 10 and 5 it goes to 20 and
  // 4, index 24 of 25. Where no further page exists, it puts the bar on the last session. PgUp
  // stops at 0 and keeps the row; only when already at the top does it send the bar to row 0.
  const std::vector<Case> cases = {
      {"five sessions: PgDn to the fifth, PgUp back to the first",
       5,
       0,
       0,
       {{Key::PgDn, 0, 4}, {Key::PgUp, 0, 0}}},
      {"eleven sessions: the eleventh alone in the first row",
       11,
       0,
       0,
       {{Key::PgDn, 10, 0}, {Key::PgDn, 10, 0}}},
      {"twenty-five sessions from index 5", 25, 0, 5, {{Key::PgDn, 10, 5}, {Key::PgDn, 20, 4}}},
      {"PgDn on the last page", 25, 10, 9, {{Key::PgDn, 20, 4}, {Key::PgDn, 20, 4}}},
      {"Down on row 10 scrolls by one", 25, 0, 10, {{Key::Down, 1, 10}, {Key::Down, 2, 10}}},
      {"Up on row 0 with sessions above scrolls back",
       25,
       3,
       0,
       {{Key::Up, 2, 0}, {Key::Up, 1, 0}}},
      {"PgUp from 15 keeps the bar's row", 30, 15, 4, {{Key::PgUp, 5, 4}, {Key::PgUp, 0, 4}}},
      {"PgUp from 10 goes to the top, bar's row unchanged",
       30,
       10,
       4,
       {{Key::PgUp, 0, 4}, {Key::PgUp, 0, 0}}},
      {"Down and Up within the page", 5, 0, 1, {{Key::Down, 0, 2}, {Key::Up, 0, 1}}},
      {"no further than the last and the first session",
       5,
       0,
       4,
       {{Key::Down, 0, 4}, {Key::PgUp, 0, 0}, {Key::Up, 0, 0}}},
      {"one session", 1, 0, 0, {{Key::PgDn, 0, 0}, {Key::Down, 0, 0}, {Key::PgUp, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionListWindow list = pane();
    openWithNumberedSessions(list, c.count, c.firstShown, c.barRow);
    int step = 0;
    for (const Step& s : c.steps) {
      // Steps are counted from one in a failure message.
      SCOPED_TRACE(testing::Message() << "step " << ++step);
      switch (s.key) {
        case Key::Down: list.lineDown(); break;
        case Key::Up: list.lineUp(); break;
        case Key::PgDn: list.pageDown(); break;
        case Key::PgUp: list.pageUp(); break;
      }
      EXPECT_EQ(list.firstShown(), s.firstShown);
      EXPECT_EQ(list.barRow(), s.barRow);
      // Checks the drawn rows and the counter after every key, so a move that updates its numbers
      // but not the picture fails too.
      expectList(c.count, s.firstShown, s.barRow);
    }
  }
}

}  // namespace
}  // namespace kdw::test
