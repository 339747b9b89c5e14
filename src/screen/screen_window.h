// A rectangle of the screen that keeps the cells it covers while it is open,
// clears and frames itself, and writes text and cells at a write cursor of its
// own. Every pane and viewer is one.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/screen_position.h"
#include "screen/screen_rect.h"

namespace kdw {

// The frames in use, in the order top-left, top-right, bottom-right,
// bottom-left, horizontal, vertical (code page 866).
inline constexpr char kFrameBlank[] = "      ";
inline constexpr char kFrameSingleSides[] = "\xD5\xB8\xBE\xD4\xCD\xB3";  // ╒╕╛╘═│
inline constexpr char kFrameDouble[] = "\xC9\xBB\xBC\xC8\xCD\xBA";       // ╔╗╝╚═║

class ScreenWindow {
 public:
  explicit ScreenWindow(Rect rect = kWholeScreen);
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  // Saves, clears, shows and frames the rectangle; the write cursor stays.
  void open(std::uint8_t fillAttribute = 15, std::uint8_t frameAttribute = 15,
            const char* frame = kFrameBlank);
  // Puts the saved cells back and shows the whole buffer.
  void close();
  // '\n' moves down a row, '\r' back to x1; other bytes become cells. Nothing is shown.
  void writeText(const char* text, std::uint8_t attribute);
  // Pairs of character and attribute; '\n' starts the next row at x1, '\r' is skipped.
  void writeCells(const std::uint8_t* cells, std::uint16_t length);
  // Shows the whole buffer and puts the hardware cursor at the write cursor.
  void show();
  // Absolute coordinates, not clipped to the window.
  void moveTo(Row row, Column column);

  Row writeRow() const { return cursorRow; }
  Column writeColumn() const { return cursorColumn; }

 protected:
  std::vector<std::uint8_t> saveBuffer;
  Column x1;
  Row y1;
  Column x2;
  Row y2;
  Column cursorColumn;
  Row cursorRow;
  std::uint16_t videoBufferLength = 0;
  std::uint8_t* videoBuffer = nullptr;

 private:
  // Puts one cell at the write cursor (wrapping it back into the window first
  // when it stands beyond x2 or below y2) and advances the cursor.
  void putCell(std::uint8_t character, std::uint8_t attribute);
  std::uint8_t* cellAt(Row row, Column column);
};

}  // namespace kdw
