// The modal full-screen pager that every viewer runs, and the raw log painter:
// the log's fixed columns and the keyword of each message in their colours,
// with a scroll bar on the right edge.
#pragma once

#include <cstdint>
#include <cstdio>

#include "log/log_stream.h"
#include "screen/screen_window.h"

namespace kdw {

// Inside text that a viewer shows, this byte and the one after it set the
// attribute of the characters that follow, taking no column.
inline constexpr char kAttributeEscape = 27;

class LogView : public ScreenWindow {
 public:
  explicit LogView(std::uint8_t x1 = 0, std::uint8_t y1 = 0, std::uint8_t x2 = 79,
                   std::uint8_t y2 = 24);
  virtual ~LogView() = default;

  // Pages through `stream` (owned by the caller) from a little above `homeOffset`
  // until Enter or Esc; the stream is left at the top line's position.
  void view(FileOffset homeOffset, std::FILE* stream);
  // Draws the interior rows from the stream's position, shows the buffer, and
  // leaves the stream where it found it.
  virtual void paint();

 protected:
  // Moves the stream back `count` lines, never before its start.
  void backLines(std::uint16_t count);
  // Draws zero-terminated text from (row, column), decoding escapes, cut at
  // `horizontalOffset` cells from the left and 78 cells wide.
  void drawLine(const char* line, std::uint16_t row, std::uint16_t column,
                std::uint8_t baseAttribute);
  // Interior row i blanked in the base colour, then `text` drawn on it when there is one.
  void paintRow(int i, const char* text);
  // span + 1 bar cells down from firstRow, the thumb at position within size.
  void drawScrollBar(std::uint16_t column, std::uint16_t firstRow, std::uint16_t span,
                     FileOffset position, FileOffset size, std::uint8_t attribute);

  FileOffset fileSize = 0;            // measured at each opening
  std::int16_t horizontalOffset = 0;  // cells cut from the left, 0 to 255; kept between openings
  std::FILE* stream = nullptr;        // the text being viewed; the caller's
  FileOffset homeOffset = 0;          // where the opening placed the view; Home returns there

  // A whole interior row of blanks: the full-screen window's inside, whatever the rectangle.
  static constexpr std::uint16_t kInteriorWidth = 78;
};

}  // namespace kdw
