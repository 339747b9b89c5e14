// The upper pane: the sessions of the shown day as a framed table, one row a
// session, with the line strip, the date and counter boxes and a cursor bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "log/session_loader.h"
#include "log/session_table.h"
#include "screen/screen_window.h"

namespace kdw {

// Loads a day's sessions into the session table and the pane's bookkeeping; the
// session loader over the log model, or a stand-in in tests.
using SessionLoader = std::function<void(SessionLoadState&, const char* date, char filter)>;

class SessionListWindow : public ScreenWindow {
 public:
  // The pane shows the records of `sessions`, which `loader` fills.
  SessionListWindow(Rect rect, const SessionTable& sessions, SessionLoader loader);

  // Loads the sessions of `date` whose lines pass `filter` ('0' for all lines), with the bar
  // on the first. Draws nothing.
  void load(const char* date, char filter);
  // The bar on the first session, the first session in the first row. Draws nothing.
  void toTop();
  // The bar on the session at `index` of the loaded day (the last one when beyond),
  // standing on list row `row` as far as the sessions above allow. Draws nothing.
  void placeBar(std::int32_t index, std::int32_t row);

  std::int32_t loadedCount() const { return loaded_.loadedCount; }
  bool hasSessions() const { return loaded_.loadedCount > 0; }
  // firstShown + barRow; a session exists only below loadedCount. Kept whole: a busy day
  // holds more sessions than 16 bits count.
  std::int32_t sessionUnderCursor() const { return firstShown_ + barRow_; }
  // The record under the bar, or nullptr when the day has none.
  const SessionRecord* sessionUnderBar() const;
  std::int32_t firstShown() const { return firstShown_; }
  std::int32_t barRow() const { return barRow_; }

  void openList();
  // Whether the bottom frame row carries the follow-mode marker. Draws nothing.
  void setFollowMarker(bool on) { followMarker_ = on; }
  // The bottom frame row, with the marker when it is set; shown at once.
  void drawBottomBorder();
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

 private:
  using LinesUsed = decltype(DayRecord::lineUsed);
  // The counter box's place in the top border, counted from x1.
  static constexpr int kCounterColumn = 65;

  // One page step; one row more than this is visible.
  std::int32_t pageSize() const { return y2 - y1 - 4; }
  // Shows the first 100 bytes (50 cells) of a row at once.
  void showRowStrip(Row row);
  // Writes the counter box over the top border, giving back the border that a wider box
  // before it covered.
  void writeCounterBox(std::string_view box);

  const SessionTable& sessions_;
  SessionLoader loader_;
  SessionLoadState loaded_;
  LinesUsed linesUsed_{};                     // the loaded day's, for the line strip
  char filter_ = '0';                         // the lines the loaded day was filtered by
  std::int32_t firstShown_ = 0;               // the session in the first list row
  std::int32_t barRow_ = 0;                   // the bar's row, counted from the first list row
  Column counterFrom_ = x1 + kCounterColumn;  // where the last counter box began
  bool followMarker_ = false;
};

}  // namespace kdw
