// The upper pane: the sessions of the shown day as a framed table, one row a
// session, with the line strip, the date and counter boxes and a cursor bar.
#pragma once

#include <cstdint>

#include "log/session_table.h"
#include "screen/screen_window.h"

namespace kdw {

class SessionListWindow : public ScreenWindow {
 public:
  SessionListWindow(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);

  // firstShown + barRow, taken modulo 65536; a session exists only below loadedCount.
  std::uint16_t sessionUnderCursor() const {
    return std::uint16_t(std::uint32_t(firstShown) + std::uint32_t(barRow));
  }

  void openList();
  void drawList();
  void drawBar();
  void eraseBar();
  // One session row at the write cursor, in the attribute of its kind.
  void drawRow(std::int32_t index, std::uint8_t incoming, std::uint8_t outgoing,
               std::uint8_t other);
  void lineDown();
  void lineUp();
  void pageUp();
  void pageDown();

  SessionLoadState load;        // written by the session loader
  std::int32_t firstShown = 0;  // the session in the first list row
  std::int32_t barRow = 0;      // the bar's row, counted from the first list row

 private:
  // One page step; one row more than this is visible.
  std::int32_t pageSize() const { return y2 - y1 - 4; }
  // Shows the first 100 bytes (50 cells) of a row at once.
  void showRowStrip(int row);
};

}  // namespace kdw
