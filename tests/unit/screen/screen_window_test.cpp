// ScreenWindow on the in-memory console: what open, close and the writes leave
// in the cells, what they show, and where the write cursor goes.
#include "screen/screen_window.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "screen/console.h"
#include "screen/cp866.h"
#include "support/fixture.h"
#include "support/screen_text.h"

namespace kdw::test {
namespace {

using Cells = std::array<std::uint8_t, kVideoBufferLength>;

// Every row as its glyphs and its attributes, so that a failure names the rows that differ.
std::string dump(const std::uint8_t* cells) {
  std::string out;
  // Two hex digits and the terminating null.
  char hex[3];
  for (int row = 0; row < kScreenRows; ++row) {
    // A cell is two bytes, the character at the even offset and its attribute at the odd one after
    // it.
    const std::uint8_t* r = cells + row * kRowBytes;
    for (int column = 0; column < kScreenColumns; ++column)
      appendUtf8(out, cp866Glyph(r[column * 2]));
    out += ' ';
    for (int column = 0; column < kScreenColumns; ++column) {
      std::snprintf(hex, sizeof hex, "%02X", r[column * 2 + 1]);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

// A rectangle as a table of cases writes it.
struct Box {
  // Both corners belong to the rectangle, so 5,5,5,5 is one cell. Plain ints keep the tables
  // short; rect() adds the Row and Column types the window asks for.
  int x1, y1, x2, y2;
  Rect rect() const { return {Column(x1), Row(y1), Column(x2), Row(y2)}; }
};

struct Cell {
  int row, column;
  char character;
  std::uint8_t attribute;
};

class ScreenWindowTest : public KdwTest {
 protected:
  // A shown screen on which no two neighbouring cells are alike, kept in `painted`.
  void paint() {
    std::uint8_t* b = screen().buffer();
    for (int row = 0; row < kScreenRows; ++row)
      for (int column = 0; column < kScreenColumns; ++column) {
        // One step right or down moves the letter on by one and changes the attribute too, so a
        // cell restored to the wrong place shows up. Row 5, column 10 holds 'p' (15 letters after
        // 'a') with attribute 0x19 (5 * 3 + 10 = 25).
        b[row * kRowBytes + column * 2] = std::uint8_t('a' + (row + column) % 26);
        b[row * kRowBytes + column * 2 + 1] = std::uint8_t((row * 3 + column) & 0x7F);
      }
    // Brings the shown picture level with the buffer. Tests that compare shown() with `painted`
    // after a write depend on this starting point.
    VioShowBuf(0, kVideoBufferLength);
    std::memcpy(painted.data(), b, painted.size());
  }

  // The painted screen with `cells` written over it.
  Cells paintedWith(const std::vector<Cell>& cells) const {
    // Cells are applied in order, so a later entry for the same position wins.
    Cells expected = painted;
    for (const Cell& c : cells) {
      // The cast gives back the byte value of characters such as '\xB3', which are negative where
      // char is signed.
      expected[std::size_t(c.row * kRowBytes + c.column * 2)] = std::uint8_t(c.character);
      expected[std::size_t(c.row * kRowBytes + c.column * 2 + 1)] = c.attribute;
    }
    return expected;
  }

  // All zero until paint() runs, so a test must call paint() before it compares with this or with
  // paintedWith().
  Cells painted{};
};

// Rows and columns are not numbers, nor each other, where a position is passed.
static_assert(!std::is_convertible_v<int, Row> && !std::is_convertible_v<int, Column>);
static_assert(!std::is_convertible_v<Row, Column> && !std::is_convertible_v<Column, Row>);
// moveTo takes the row first, while Rect takes the column first. A call with the two swapped must
// fail to compile.
static_assert(!std::is_invocable_v<decltype(&ScreenWindow::moveTo), ScreenWindow&, Column, Row>);
static_assert(
    !std::is_invocable_v<decltype(&VioWrtNCell), const std::uint8_t*, std::uint16_t, Column, Row>);

TEST_F(ScreenWindowTest, ConstructingDrawsNothingAndPutsTheCursorAtTheTopLeftCorner) {
  paint();
  ScreenWindow window({Column(10), Row(5), Column(20), Row(8)});
  EXPECT_EQ(dump(screen().buffer()), dump(painted.data()));
  // The hardware cursor and the window's own write cursor are separate state; construction has to
  // set both to x1, y1.
  EXPECT_EQ(screen().cursorRow(), 5);
  EXPECT_EQ(screen().cursorColumn(), 10);
  EXPECT_EQ(window.writeRow().value(), 5);
  EXPECT_EQ(window.writeColumn().value(), 10);
}

TEST_F(ScreenWindowTest, OpenThenCloseLeavesEveryCellAsItWas) {
  // The shapes cover the full screen, parts of it, a single cell, one row, one column, rectangles
  // reaching past the screen's edge and an inverted one.
  const std::vector<Box> rects = {
      {0, 0, 79, 24}, {0, 0, 79, 14},  {0, 15, 79, 24},    {10, 5, 20, 8},     {5, 5, 5, 5},
      {3, 7, 60, 7},  {40, 2, 40, 20}, {70, 20, 200, 200}, {79, 24, 255, 255}, {20, 10, 5, 3},
  };
  for (const Box& r : rects) {
    SCOPED_TRACE(testing::Message()
                 << "window " << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2);
    paint();
    ScreenWindow window(r.rect());
    window.open(0x4E, 0x71, kFrameDouble);
    // An inverted rectangle has no inside to draw in.
    if (r.x1 <= r.x2 && r.y1 <= r.y2) {
      // Starting at x1 + 1 makes the text wrap. In 10,5,20,8 ten of its twelve characters fill
      // columns 11 to 20 of row 5, and the last two land in columns 10 and 11 of row 6. In the
      // one-cell window the start is already beyond x2.
      window.moveTo(Row(r.y1), Column(r.x1 + 1));
      window.writeText("drawn inside", 0x2A);
    }
    window.close();
    EXPECT_EQ(dump(screen().buffer()), dump(painted.data()));
    // The close must also show what it restored; a buffer put right but not shown would pass the
    // check above and fail here.
    EXPECT_EQ(dump(screen().shown()), dump(painted.data()));
  }
}

TEST_F(ScreenWindowTest, OpenClearsAndFramesTheRectangleAndShowsIt) {
  struct Case {
    const char* frame;
    const char* top;
    const char* middle;
    const char* bottom;
  };
  // The "+" row shows that a frame string begins with the top left corner and that its missing
  // characters are drawn as blanks.
  const Case cases[] = {
      {kFrameDouble, "╔═════════╗", "║         ║", "╚═════════╝"},
      {kFrameSingleSides, "╒═════════╕", "│         │", "╘═════════╛"},
      {kFrameBlank, "           ", "           ", "           "},
      {"+", "+          ", "           ", "           "},  // short frames end in blanks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    paint();
    ScreenWindow window({Column(10), Row(5), Column(20), Row(8)});
    // Moved away from the corner before the open, so that the last two checks can tell a kept
    // cursor from one reset to row 5, column 10.
    window.moveTo(Row(7), Column(15));
    window.open(0x4E, 0x71, c.frame);
    EXPECT_EQ(rowText(screen(), 5, 10, 20), c.top);
    EXPECT_EQ(rowText(screen(), 6, 10, 20), c.middle);
    EXPECT_EQ(rowText(screen(), 7, 10, 20), c.middle);
    EXPECT_EQ(rowText(screen(), 8, 10, 20), c.bottom);
    EXPECT_EQ(rowAttrs(screen(), 5, 10, 20), attrs(0x71, 11));
    // The first argument of open colours the inside and the second the frame: of the 11 columns
    // from 10 to 20, one frame cell, nine inside cells and one frame cell.
    EXPECT_EQ(rowAttrs(screen(), 6, 10, 20), attrs(0x71, 1) + attrs(0x4E, 9) + attrs(0x71, 1));
    EXPECT_EQ(rowAttrs(screen(), 7, 10, 20), attrs(0x71, 1) + attrs(0x4E, 9) + attrs(0x71, 1));
    EXPECT_EQ(rowAttrs(screen(), 8, 10, 20), attrs(0x71, 11));

    // Nothing outside the rectangle changed, and the whole picture is shown.
    std::vector<Cell> inside;
    // The cells inside are taken from the screen as they are, since the checks above already
    // covered them. The comparison that follows can therefore fail only for a cell outside the
    // rectangle.
    for (int row = 5; row <= 8; ++row)
      for (int column = 10; column <= 20; ++column)
        inside.push_back(
            {row, column, char(screen().charAt(row, column)), screen().attrAt(row, column)});
    EXPECT_EQ(dump(screen().buffer()), dump(paintedWith(inside).data()));
    EXPECT_EQ(dump(screen().shown()), dump(screen().buffer()));
    // Opening leaves the write cursor where it was.
    EXPECT_EQ(window.writeRow().value(), 7);
    EXPECT_EQ(window.writeColumn().value(), 15);
  }
}

TEST_F(ScreenWindowTest, TheFullScreenWithDefaultsIsBlankInAttribute15) {
  paint();
  // Without arguments the window covers all 80 columns and 25 rows, and open uses attribute 0x0F
  // with a blank frame.
  ScreenWindow full;
  full.open();
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_EQ(rowText(screen(), row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(rowAttrs(screen(), row), attrs(0x0F, 80)) << "row " << row;
    EXPECT_EQ(rowAttrs(screen(), row, 0, 79, Source::Shown), attrs(0x0F, 80)) << "row " << row;
  }
}

TEST_F(ScreenWindowTest, ClosingTwiceAndOpeningTwiceUseTheLastSave) {
  paint();
  ScreenWindow window({Column(10), Row(5), Column(20), Row(8)});
  window.open(0x4E, 0x71, kFrameDouble);
  window.close();
  // A repeated close must leave the restored picture as it is.
  window.close();
  EXPECT_EQ(dump(screen().buffer()), dump(painted.data()));

  // The second open saves the first opening's drawing; the close brings that back.
  window.open(0x4E, 0x71, kFrameDouble);
  window.moveTo(Row(6), Column(11));
  window.writeText("first", 0x2A);
  // Taken after the text is written, so it holds what the second open has to save: the frame
  // together with "first".
  Cells firstDrawing;
  std::memcpy(firstDrawing.data(), screen().buffer(), firstDrawing.size());
  window.open(0x17, 0x17, kFrameSingleSides);
  window.close();
  EXPECT_EQ(dump(screen().buffer()), dump(firstDrawing.data()));
  // The five letters and four blanks fill the nine inside columns between the double bars of the
  // first frame, not the single ones of the second.
  EXPECT_EQ(rowText(screen(), 6, 10, 20), "║first    ║");
}

struct WriteCase {
  const char* name;
  Box window;
  int row, column;                  // where moveTo puts the write cursor
  std::vector<std::uint8_t> bytes;  // a text for writeText, or cells for writeCells
  bool cells;
  std::vector<Cell> expected;  // the only cells that change
  // Where the write cursor must stand afterwards. It may be one past x2, or off the screen,
  // because wrapping waits for the next character.
  int endRow, endColumn;
};

// Leaves out the terminating null, so the vector's size is the length of the text.
std::vector<std::uint8_t> text(const char* s) { return {s, s + std::strlen(s)}; }

TEST_F(ScreenWindowTest, WritesLandAtTheWriteCursorAndNowhereElse) {
  const std::uint8_t A = 0x4E;  // the attribute of writeText
  // Wrapping happens when a character is about to be written, not when the cursor moves. In the
  // first case the bar at column 20 leaves the cursor at 21; \n moves to row 7, \r to column 10,
  // and X lands there. Wrapping right after the bar would already have moved to row 7, and \n
  // would then put X on row 8. Likewise three \n from row 8 pass y2, and only the C brings the row
  // back to 5.
  const std::vector<WriteCase> cases = {
      {"a bar on x2, then \\n\\r, goes on at x1 of the next row",
       {10, 5, 20, 8},
       6,
       20,
       text("\xB3\n\rX"),
       false,
       {{6, 20, '\xB3', A}, {7, 10, 'X', A}},
       7,
       11},
      {"text: \\n keeps the column",
       {10, 5, 20, 8},
       6,
       14,
       text("A\nB"),
       false,
       {{6, 14, 'A', A}, {7, 15, 'B', A}},
       7,
       16},
      {"text: \\r goes back to x1 on the same row",
       {10, 5, 20, 8},
       6,
       14,
       text("AB\rC"),
       false,
       {{6, 14, 'A', A}, {6, 15, 'B', A}, {6, 10, 'C', A}},
       6,
       11},
      {"a character beyond x2 lands at x1 of the next row",
       {10, 5, 20, 8},
       6,
       20,
       text("AB"),
       false,
       {{6, 20, 'A', A}, {7, 10, 'B', A}},
       7,
       11},
      {"a character beyond the last cell wraps to the top row",
       {10, 5, 20, 8},
       8,
       20,
       text("AB"),
       false,
       {{8, 20, 'A', A}, {5, 10, 'B', A}},
       5,
       11},
      {"a row below y2 goes back to y1",
       {10, 5, 20, 8},
       8,
       12,
       text("\n\n\nC"),
       false,
       {{5, 12, 'C', A}},
       5,
       13},
      {"a cursor left of and above the window is honoured",
       {10, 5, 20, 8},
       2,
       3,
       text("DE"),
       false,
       {{2, 3, 'D', A}, {2, 4, 'E', A}},
       2,
       5},
      {"the screen's last cell, then the first",
       {0, 0, 79, 24},
       24,
       79,
       text("XYZ"),
       false,
       {{24, 79, 'X', A}, {0, 0, 'Y', A}, {0, 1, 'Z', A}},
       0,
       2},
      {"cells past the screen's edge are dropped",
       {70, 20, 120, 40},
       24,
       79,
       text("XYZ"),
       false,
       {{24, 79, 'X', A}},
       24,
       82},
      {"cells: \\r is skipped, \\n starts the next row at x1 without its attribute",
       {10, 5, 20, 8},
       6,
       12,
       {'A', 0x11, '\r', 0x22, 'B', 0x33, '\n', 0x44, 'C', 0x55},
       true,
       {{6, 12, 'A', 0x11}, {6, 13, 'B', 0x33}, {7, 10, 'C', 0x55}},
       7,
       11},
      {"cells wrap like text",
       {10, 5, 20, 8},
       8,
       19,
       {'P', 0x01, 'Q', 0x02, 'R', 0x03},
       true,
       {{8, 19, 'P', 0x01}, {8, 20, 'Q', 0x02}, {5, 10, 'R', 0x03}},
       5,
       11},
      {"cells: an odd last byte is no cell",
       {10, 5, 20, 8},
       6,
       12,
       {'S', 0x12, 'T'},
       true,
       {{6, 12, 'S', 0x12}},
       6,
       13},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    paint();
    ScreenWindow window(c.window.rect());
    window.moveTo(Row(c.row), Column(c.column));
    if (c.cells) {
      // The length goes in as bytes, two for each cell, so the five pairs of the \r and \n case
      // count as 10.
      window.writeCells(c.bytes.data(), std::uint16_t(c.bytes.size()));
    } else {
      // The string supplies the terminating null that text() left out and writeText needs to find
      // the end.
      const std::string s(c.bytes.begin(), c.bytes.end());
      window.writeText(s.c_str(), A);
    }
    // Compares the whole buffer, so a write that strays to another cell fails as surely as a
    // missing one.
    EXPECT_EQ(dump(screen().buffer()), dump(paintedWith(c.expected).data()));
    EXPECT_EQ(window.writeRow().value(), c.endRow);
    EXPECT_EQ(window.writeColumn().value(), c.endColumn);
    // Writes go into the buffer only; the hardware cursor stays where moveTo put it.
    EXPECT_EQ(dump(screen().shown()), dump(painted.data()));
    EXPECT_EQ(screen().cursorRow(), c.row);
    EXPECT_EQ(screen().cursorColumn(), c.column);
  }
}

TEST_F(ScreenWindowTest, CellsCountBytesNotPairs) {
  paint();
  ScreenWindow window({Column(10), Row(5), Column(20), Row(8)});
  const std::uint8_t cells[] = {'A', 0x11, 'B', 0x22, 'C', 0x33};
  window.moveTo(Row(6), Column(12));
  // Four bytes are two cells, so 'C' must not appear. Taken as pairs, the count would reach past
  // the six bytes of the array.
  window.writeCells(cells, 4);
  EXPECT_EQ(dump(screen().buffer()),
            dump(paintedWith({{6, 12, 'A', 0x11}, {6, 13, 'B', 0x22}}).data()));
}

TEST_F(ScreenWindowTest, A78CharacterTextLeavesTheFrameColumnAlone) {
  ScreenWindow full;
  full.open(0x1F, 0x1F, kFrameSingleSides);
  const std::string text78 = std::string(39, 'x') + std::string(39, 'y');
  // Columns 1 to 78 lie between the frame columns 0 and 79, so 78 characters fit exactly. The
  // cursor ends on 79, and one more character would overwrite the frame.
  full.moveTo(Row(3), Column(1));
  full.writeText(text78.c_str(), 0x4E);
  EXPECT_EQ(rowText(screen(), 3), "│" + text78 + "│");
  EXPECT_EQ(rowAttrs(screen(), 3), attrs(0x1F, 1) + attrs(0x4E, 78) + attrs(0x1F, 1));
  EXPECT_EQ(full.writeColumn().value(), 79);
}

TEST_F(ScreenWindowTest, ALongTextFromTheLastCellStaysInsideTheBuffer) {
  paint();
  ScreenWindow window({Column(70), Row(20), Column(120), Row(40)});
  // From column 79, 42 characters reach x2 at 120. The other 258 go on from column 70 in rows of
  // 51, down to row 30, which is below the screen's last row, 24, but above y2. So the text never
  // wraps back to row 20, and only its first character is visible.
  const std::string longText(300, 'L');
  window.moveTo(Row(24), Column(79));
  window.writeText(longText.c_str(), 0x4E);
  std::vector<std::uint8_t> cells;
  for (int i = 0; i < 300; ++i) cells.insert(cells.end(), {'M', 0x5A});
  // The text moved the write cursor on, so it is set back; the first cell then replaces the 'L' in
  // the corner, and the expected picture holds only 'M'.
  window.moveTo(Row(24), Column(79));
  window.writeCells(cells.data(), std::uint16_t(cells.size()));
  // The first character of each falls on the last cell; the rest lie off the screen.
  EXPECT_EQ(dump(screen().buffer()), dump(paintedWith({{24, 79, 'M', 0x5A}}).data()));
  EXPECT_EQ(dump(screen().shown()), dump(painted.data()));
  EXPECT_EQ(screen().cursorRow(), 24);
  EXPECT_EQ(screen().cursorColumn(), 79);
}

TEST_F(ScreenWindowTest, MoveToIsHonouredOutsideTheWindow) {
  ScreenWindow window({Column(10), Row(5), Column(20), Row(8)});
  // Positions below and left, above and right, and above or below the window: none may be pulled
  // back inside, for either cursor.
  const std::vector<std::pair<int, int>> positions = {{24, 0}, {0, 79}, {2, 30}, {12, 15}};
  for (auto [row, column] : positions) {
    window.moveTo(Row(row), Column(column));
    EXPECT_EQ(window.writeRow().value(), row);
    EXPECT_EQ(window.writeColumn().value(), column);
    EXPECT_EQ(screen().cursorRow(), row);
    EXPECT_EQ(screen().cursorColumn(), column);
  }
}

TEST_F(ScreenWindowTest, ShowShowsTheWholeBufferAndPutsTheCursorAtTheWriteCursor) {
  paint();
  ScreenWindow window({Column(10), Row(5), Column(20), Row(8)});
  window.moveTo(Row(6), Column(12));
  window.writeText("abc", 0x4E);
  // Makes sure the text is not on view yet; otherwise the equality after show() would prove
  // nothing.
  EXPECT_NE(dump(screen().shown()), dump(screen().buffer()));
  window.show();
  EXPECT_EQ(dump(screen().shown()), dump(screen().buffer()));
  EXPECT_EQ(screen().cursorRow(), 6);
  // Three characters from column 12 leave the write cursor at 15, and show() moves the hardware
  // cursor there from where moveTo had put it.
  EXPECT_EQ(screen().cursorColumn(), 15);
}

}  // namespace
}  // namespace kdw::test
