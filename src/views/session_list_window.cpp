/*
 * Draws a day's sessions as a framed table and moves a cursor bar over it. load runs the loader
 * and puts the bar on the first session without drawing; openList then draws the frame and,
 * through drawList, the rows and the bar. The session under the bar is firstShown_ + barRow_, and
 * the moves work by changing these two numbers. A step within the page repaints two rows and the
 * boxes in the top border, while scrolling and paging repaint the whole list.
 */
#include "views/session_list_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "screen/console.h"
#include "views/color_scheme.h"

namespace kdw {
namespace {

constexpr char kTopBorder[] =
    "\xDA\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr char kHeader[] =
    "\xB3  \xB3  Time  \xB3          System              \xB3   Len  \xB3"
    "Files r/s\xB3   Bytes r/s    \xB3";
constexpr char kSeparator[] =
    "\xC3\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4";
constexpr char kBottomBorder[] =
    "\xC0\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
constexpr char kEmptyRow[] =
    "\xB3  \xB3        \xB3                              \xB3        \xB3         \xB3"
    "                \xB3\n\r";
constexpr char kBar[] = "\xB3";
// Over the bottom border below the counter box, while the log is followed.
constexpr char kFollowMarker[] = "[Follow]";
constexpr int kFollowMarkerColumn = 65;

// The border rows are written with a literal length of 80, so a string of another size would be
// cut or read past its end. The empty row has two bytes more for its line end.
static_assert(sizeof kTopBorder - 1 == 80 && sizeof kHeader - 1 == 80 &&
              sizeof kSeparator - 1 == 80 && sizeof kBottomBorder - 1 == 80 &&
              sizeof kEmptyRow - 1 == 82);

// Bytes of the row strips that the bar's moves show at once.
constexpr std::uint16_t kRowStripBytes = 100;

// The text cut to `width` and padded with blanks to it, on the left when `right` is set.
std::string fitted(std::string_view text, std::size_t width, bool right) {
  char out[64];
  // The first number pads and the second limits how much is read, which matters because a
  // string_view need not end in a zero byte. The width has to stay below the 64 bytes of out.
  std::snprintf(out, sizeof out, right ? "%*.*s" : "%-*.*s", int(width),
                int(std::min(text.size(), width)), text.data());
  return out;
}

}  // namespace

SessionListWindow::SessionListWindow(Rect rect, const SessionTable& sessions, SessionLoader loader)
    : ScreenWindow(rect), sessions_(sessions), loader_(std::move(loader)) {}

void SessionListWindow::load(const char* date, char filter) {
  loader_(loaded_, date, filter);
  filter_ = filter;
  // A date's runs add their lines together; a date without a record uses none.
  linesUsed_ = loaded_.day.lineUsed;
  toTop();
}

void SessionListWindow::toTop() {
  firstShown_ = 0;
  barRow_ = 0;
}

void SessionListWindow::placeBar(std::int32_t index, std::int32_t row) {
  if (loaded_.loadedCount <= 0) {
    toTop();
    return;
  }
  index = std::clamp(index, 0, loaded_.loadedCount - 1);
  // The bar cannot stand lower than there are sessions above it. With a page of 10, index 50 and
  // row 7 give a first session of 43; index 3 and row 7 give row 3 and a first session of 0.
  barRow_ = std::clamp(row, 0, std::min(pageSize(), index));
  firstShown_ = index - barRow_;
}

const SessionRecord* SessionListWindow::sessionUnderBar() const {
  const std::int32_t i = sessionUnderCursor();
  const SessionTable& table = sessions_;
  // The loaded count and the table's size are separate figures, so the index must be below both
  // before the record is read.
  return i >= 0 && i < loaded_.loadedCount && std::size_t(i) < table.size() ? &table[std::size_t(i)]
                                                                            : nullptr;
}

void SessionListWindow::showRowStrip(Row row) {
  // A cell takes two bytes, character and attribute, hence the doubled column in the buffer
  // offset.
  VioShowBuf(std::uint16_t(row.value() * kRowBytes + x1.value() * 2), kRowStripBytes);
}

void SessionListWindow::writeCounterBox(std::string_view box) {
  // The box grows to the right with its digits, and to the left once it would reach the
  // top-right corner.
  const Column start = std::min(x1 + kCounterColumn, x2 - int(box.size()));
  // Border is written back from the further left of the old and new starts, so that nothing of a
  // wider old box stays when the count shrinks. It ends before x2, which leaves the corner alone.
  const Column from = std::min(start, counterFrom_);
  moveTo(y1, from);
  writeText(std::string(kTopBorder + (from - x1), std::size_t(x2 - from)).c_str(),
            colors().CBarAttr);
  moveTo(y1, start);
  writeText(std::string(box).c_str(), colors().CWinAttr);
  counterFrom_ = start;
}

void SessionListWindow::openList() {
  open(colors().CWinAttr, colors().CBarAttr, kFrameBlank);
  // The pane has just been blanked, so there is no earlier box whose border would need restoring.
  counterFrom_ = x1 + kCounterColumn;
  VioWrtCharStr(kTopBorder, 80, y1, x1);
  VioWrtCharStr(kHeader, 80, y1 + 1, x1);
  VioWrtCharStr(kSeparator, 80, y1 + 2, x1);
  drawBottomBorder();
  drawList();
}

void SessionListWindow::drawBottomBorder() {
  VioWrtCharStr(kBottomBorder, 80, y2, x1);
  if (followMarker_)
    VioWrtCharStr(kFollowMarker, sizeof kFollowMarker - 1, y2, x1 + kFollowMarkerColumn);
}

void SessionListWindow::drawList() {
  const ColorScheme& c = colors();
  char box[16];
  moveTo(y1, x1 + 1);
  for (unsigned d = 1; d <= 9; ++d) {
    std::snprintf(box, sizeof box, "[%1.1u]", d);
    writeText(box, linesUsed_[d - 1] ? c.CLineNAttr : c.CLineUAttr);
  }
  writeText("[All]", c.CLineNAttr);

  if (filter_ >= '1' && filter_ <= '9') {
    const int d = filter_ - '0';
    moveTo(y1, x1 + 3 * d - 2);
    std::snprintf(box, sizeof box, "[%1.1u]", unsigned(d));
    writeText(box, c.CLineAAttr);
  } else {
    moveTo(y1, x1 + 28);
    writeText("[All]", c.CLineAAttr);
  }

  // These blank boxes stay when the day has no sessions; otherwise drawBar fills them in below.
  writeCounterBox("[       ]");
  moveTo(y1, x1 + 36);
  writeText("[        ]", c.CWinAttr);

  moveTo(y1 + 3, x1);
  // The limit is inclusive because pageSize() is one less than the visible rows. With y1 = 0 and
  // y2 = 14 it is 10, and the 11 rows from 3 to 13 are drawn.
  for (std::int32_t i = 0; i <= pageSize(); ++i) {
    const std::int32_t index = firstShown_ + i;
    if (index < loaded_.loadedCount && loaded_.loadedCount != 0)
      drawRow(index, c.CIncAttr, c.COutAttr, c.COthAttr);
    else
      writeText(kEmptyRow, c.CWinAttr);
  }
  if (loaded_.loadedCount != 0) drawBar();
}

void SessionListWindow::drawRow(std::int32_t index, std::uint8_t incoming, std::uint8_t outgoing,
                                std::uint8_t other) {
  const SessionTable& table = sessions_;
  const ColorScheme& c = colors();
  // A count ahead of the table still gets a row, so the rows below stay in their places.
  if (index < 0 || std::size_t(index) >= table.size()) {
    writeText(kEmptyRow, c.CWinAttr);
    return;
  }
  const SessionRecord& r = table[std::size_t(index)];
  std::uint8_t rowAttr = c.CWinAttr;
  switch (r.kind) {
    case SessionKind::Incoming: rowAttr = incoming; break;
    case SessionKind::Outgoing: rowAttr = outgoing; break;
    case SessionKind::Human:
    case SessionKind::Voice:
    case SessionKind::Other: rowAttr = other; break;
    case SessionKind::None: break;
  }
  writeText(kBar, c.CWinAttr);
  if (r.carrierLost)
    writeText("!", c.CLogLostCarrierAttr);
  else
    writeText(" ", c.CWinAttr);
  // Only the line's first character: an empty line writes nothing, and the rest of the row
  // stands one column further left.
  writeText(std::string(r.line().substr(0, 1)).c_str(), rowAttr);
  writeText(kBar, c.CWinAttr);
  writeText(fitted(r.time(), 8, true).c_str(), rowAttr);
  writeText(kBar, c.CWinAttr);
  writeText(fitted(r.sessionWith(), 30, false).c_str(), rowAttr);
  writeText(kBar, c.CWinAttr);
  writeText(fitted(r.length(), 8, true).c_str(), rowAttr);
  writeText(kBar, c.CWinAttr);
  writeText(fitted(r.files(), 9, false).c_str(), rowAttr);
  writeText(kBar, c.CWinAttr);
  writeText(fitted(r.bytes(), 16, false).c_str(), rowAttr);
  // The line end takes the write cursor to the next row, which drawList relies on as it sets the
  // position only once, before its loop. kEmptyRow ends the same way.
  writeText("\xB3\n\r", c.CWinAttr);
}

void SessionListWindow::drawBar() {
  const ColorScheme& c = colors();
  char text[64];
  // The index counts from 0 and the box from 1: the first of 12 sessions shows as [012/001].
  std::snprintf(text, sizeof text, "[%3.3u/%3.3u]", unsigned(loaded_.loadedCount),
                unsigned(sessionUnderCursor()) + 1);
  writeCounterBox(text);
  moveTo(y1, x1 + 36);
  const SessionTable& table = sessions_;
  const std::size_t index = std::size_t(sessionUnderCursor());
  const std::string_view date = index < table.size() ? table[index].date() : "";
  std::snprintf(text, sizeof text, "[%8.*s]", int(date.size()), date.data());
  writeText(text, c.CWinAttr);
  showRowStrip(y1);

  const Row row = y1 + 3 + barRow_;
  moveTo(row, x1);
  drawRow(firstShown_ + barRow_, c.CIncCurAttr, c.COutCurAttr, c.COthCurAttr);
  showRowStrip(row);
}

void SessionListWindow::eraseBar() {
  const ColorScheme& c = colors();
  const Row row = y1 + 3 + barRow_;
  moveTo(row, x1);
  // Repaints the row in its plain colours. It finds the row through barRow_, so it has to run
  // before that changes.
  drawRow(firstShown_ + barRow_, c.CIncAttr, c.COutAttr, c.COthAttr);
  showRowStrip(row);
}

void SessionListWindow::lineDown() {
  if (sessionUnderCursor() >= loaded_.loadedCount - 1) return;
  if (barRow_ < pageSize()) {
    eraseBar();
    ++barRow_;
    drawBar();
  } else {
    // The bar is already on the last visible row, so the list moves under it and has to be redrawn
    // whole.
    ++firstShown_;
    drawList();
  }
}

void SessionListWindow::lineUp() {
  if (sessionUnderCursor() == 0) return;
  if (barRow_ > 0) {
    eraseBar();
    --barRow_;
    drawBar();
  } else {
    --firstShown_;
    drawList();
  }
}

void SessionListWindow::pageUp() {
  // Paging up keeps the bar's row until the list is at its top; one more step then takes the bar
  // to the first session.
  if (firstShown_ == 0) barRow_ = 0;
  if (firstShown_ > pageSize())
    firstShown_ -= pageSize();
  else
    firstShown_ = 0;
  drawList();
}

void SessionListWindow::pageDown() {
  const std::int32_t page = pageSize();
  // A full step is taken only while more than a page remains, counting the session under the bar.
  // With 30 sessions and a page of 10, the bar at 0 goes to 10 and then 20; there just 10 remain,
  // and the next step puts it on the last session, 29.
  if (loaded_.loadedCount - 1 > firstShown_ && loaded_.loadedCount - sessionUnderCursor() > page) {
    firstShown_ += page;
  } else {
    if (firstShown_ + page < loaded_.loadedCount) firstShown_ += page;
    barRow_ = loaded_.loadedCount - firstShown_ - 1;
  }
  drawList();
}

}  // namespace kdw
