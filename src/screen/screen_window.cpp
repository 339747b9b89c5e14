/*
 * Draws straight into the shared video buffer, within a rectangle whose old cells are saved on
 * opening and written back on closing. Text and cell writes go through one write cursor and change
 * memory only; the terminal sees them at the next show. Every direct cell access is
 * bounds-checked, so a window may reach beyond the screen. Windows that overlap must close in the
 * reverse order of opening, since each restores what it found.
 */
#include "screen/screen_window.h"

#include <cstring>

#include "screen/console.h"

namespace kdw {

ScreenWindow::ScreenWindow(Rect rect)
    : x1(rect.left),
      y1(rect.top),
      x2(rect.right),
      y2(rect.bottom),
      cursorColumn(rect.left),
      cursorRow(rect.top) {
  VioGetBuf(&videoBuffer, &videoBufferLength);
  VioSetCurPos(y1, x1);
  // An inverted rectangle counts as zero cells. A 3 by 2 window takes 3 * 2 * 2 + 2 = 14 bytes.
  const std::size_t width = x2 >= x1 ? std::size_t(x2 - x1 + 1) : 0;
  const std::size_t height = y2 >= y1 ? std::size_t(y2 - y1 + 1) : 0;
  saveBuffer.assign(width * height * 2 + 2, 0);
}

std::uint8_t* ScreenWindow::cellAt(Row row, Column column) {
  if (row < Row(0) || column < Column(0) || row >= Row(kScreenRows) ||
      column >= Column(kScreenColumns))
    return nullptr;
  const std::size_t offset = std::size_t(row.value()) * kRowBytes + std::size_t(column.value()) * 2;
  // The attribute byte at offset + 1 must fit too, not just the character.
  return offset + 1 < videoBufferLength ? videoBuffer + offset : nullptr;
}

void ScreenWindow::open(std::uint8_t fillAttribute, std::uint8_t frameAttribute,
                        const char* frame) {
  std::size_t saved = 0;
  for (Row row = y1; row <= y2; ++row)
    for (Column column = x1; column <= x2; ++column) {
      const std::uint8_t* cell = cellAt(row, column);
      // A cell off the screen still takes its two bytes, which keeps the saved order in step with
      // the walk in close.
      saveBuffer[saved++] = cell ? cell[0] : ' ';
      saveBuffer[saved++] = cell ? cell[1] : 0;
    }
  for (Row row = y1; row <= y2; ++row)
    for (Column column = x1; column <= x2; ++column)
      if (std::uint8_t* cell = cellAt(row, column)) {
        cell[0] = ' ';
        cell[1] = fillAttribute;
      }
  VioShowBuf(0, videoBufferLength);

  // A frame cell goes only where open saved one, so that close takes every cell back:
  // an inverted rectangle gets no frame, and the parts beyond the screen's edge none either.
  if (x1 > x2 || y1 > y2) return;
  // A frame shorter than six characters is completed with blanks.
  char f[6];
  // Reads at most six bytes, so a six-character frame needs no terminator; a null frame is drawn
  // as blanks.
  const std::size_t given = frame ? strnlen(frame, sizeof f) : 0;
  for (std::size_t i = 0; i < sizeof f; ++i) f[i] = i < given ? frame[i] : ' ';
  const auto frameCell = [this, frameAttribute](Row row, Column column, const char& c) {
    if (cellAt(row, column)) VioWrtCharStrAtt(&c, 1, row, column, frameAttribute);
  };
  // In a window one column wide and several rows high, the corners share cells and the later write
  // wins: f[1] at the top, f[3] at the bottom.
  frameCell(y1, x1, f[0]);
  frameCell(y1, x2, f[1]);
  frameCell(y2, x2, f[2]);
  frameCell(y2, x1, f[3]);
  for (Column column = x1 + 1; column < x2; ++column) {
    frameCell(y1, column, f[4]);
    frameCell(y2, column, f[4]);
  }
  for (Row row = y1 + 1; row < y2; ++row) {
    frameCell(row, x1, f[5]);
    frameCell(row, x2, f[5]);
  }
}

// Relies on open having run, as saveBuffer holds zeros until then. The index advances for cells
// off the screen as well.
void ScreenWindow::close() {
  std::size_t saved = 0;
  for (Row row = y1; row <= y2; ++row)
    for (Column column = x1; column <= x2; ++column, saved += 2)
      if (std::uint8_t* cell = cellAt(row, column)) {
        cell[0] = saveBuffer[saved];
        cell[1] = saveBuffer[saved + 1];
      }
  VioShowBuf(0, videoBufferLength);
}

void ScreenWindow::putCell(std::uint8_t character, std::uint8_t attribute) {
  // Wrapping waits for the next cell: with x1 = 10 and x2 = 19, ten characters leave the cursor at
  // column 20, and the eleventh lands at column 10 one row down.
  if (cursorColumn > x2) {
    cursorColumn = x1;
    ++cursorRow;
  }
  // Past the last row, output goes on over the top row; nothing scrolls.
  if (cursorRow > y2) cursorRow = y1;
  if (std::uint8_t* cell = cellAt(cursorRow, cursorColumn)) {
    cell[0] = character;
    cell[1] = attribute;
  }
  ++cursorColumn;
}

void ScreenWindow::writeText(const char* text, std::uint8_t attribute) {
  for (; *text != '\0'; ++text) {
    if (*text == '\n')
      ++cursorRow;
    else if (*text == '\r')
      cursorColumn = x1;
    else
      putCell(std::uint8_t(*text), attribute);
  }
}

void ScreenWindow::writeCells(const std::uint8_t* cells, std::uint16_t length) {
  // An odd last byte is ignored: a length of 5 gives two pairs. The attribute paired with a '\n'
  // or '\r' is skipped with it.
  for (std::size_t i = 0; i + 1 < length; i += 2) {
    if (cells[i] == '\n') {
      ++cursorRow;
      cursorColumn = x1;
    } else if (cells[i] != '\r') {
      putCell(cells[i], cells[i + 1]);
    }
  }
}

void ScreenWindow::show() {
  VioShowBuf(0, videoBufferLength);
  VioSetCurPos(cursorRow, cursorColumn);
}

// Moves the hardware cursor at once, whereas writing moves only the write cursor until show.
void ScreenWindow::moveTo(Row row, Column column) {
  VioSetCurPos(row, column);
  cursorColumn = column;
  cursorRow = row;
}

}  // namespace kdw
