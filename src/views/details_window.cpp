/*
 * Draws one session record as centred rows in a framed pane. Rows are padded and cut to the inside
 * width, then written at offsets from the pane's top left corner.
 */
#include "views/details_window.h"

#include <cstring>
#include <string>

#include "log/session_table.h"
#include "views/color_scheme.h"

namespace kdw {
namespace {

// No row is wider than the pane's inside.
constexpr std::size_t kInsideWidth = 78;
// The offsets that showDetails writes, 4 being left blank; a row added there must be added here,
// or clearDetails leaves it standing.
constexpr int kRows[] = {1, 2, 3, 5, 6, 7, 8};

}  // namespace

// Only a reference is kept, so the table must outlive the window.
DetailsWindow::DetailsWindow(Rect rect, const SessionTable& sessions)
    : ScreenWindow(rect), sessions_(sessions) {}

// Five bytes in a width of 10 get two blanks each side, nine in all; text wider than the field
// comes back uncut.
std::string DetailsWindow::centreText(std::string_view text, int width) {
  const int room = width - int(text.size());
  const std::size_t pad = room > 0 ? std::size_t(room / 2) : 0;
  std::string out(pad, ' ');
  out.append(text);
  out.append(pad, ' ');
  return out;
}

void DetailsWindow::openDetails() {
  open(colors().CEMSIWinAttr, colors().CEMSIBarAttr, kFrameSingleSides);
}

// centreText never shortens, so the cut here keeps long text off the frame.
void DetailsWindow::writeRow(int offset, std::string_view text, int width) {
  std::string row = centreText(text, width);
  if (row.size() > kInsideWidth) row.resize(kInsideWidth);
  moveTo(y1 + offset, x1 + 1);
  writeText(row.c_str(), colors().CEMSIWinAttr);
}

void DetailsWindow::showDetails(std::size_t index) {
  const SessionTable& table = sessions_;
  if (index >= table.size()) return;
  const SessionRecord& r = table[index];
  writeRow(1, std::string(kindText(r.kind)) + " session", 77);
  writeRow(2, r.systemLine(), 77);
  writeRow(3, "Modem report: " + std::string(r.modemReport()), 77);
  writeRow(5, "EMSI data:", 77);
  writeRow(6, r.mailerLine().substr(0, 78), 78);
  writeRow(7, r.timeLine(), 78);
  writeRow(8, r.flagsLine(), 78);
}

void DetailsWindow::clearDetails() {
  const std::string blanks(77, ' ');
  for (int offset : kRows) {
    moveTo(y1 + offset, x1 + 1);
    writeText(blanks.c_str(), colors().CEMSIWinAttr);
  }
}

}  // namespace kdw
