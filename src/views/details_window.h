// The lower pane: the kind, system, modem report and handshake lines of the
// session under the bar, each centred on its own row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "log/session_table.h"
#include "screen/screen_window.h"

namespace kdw {

class DetailsWindow : public ScreenWindow {
 public:
  // Shows the records of `sessions`.
  DetailsWindow(Rect rect, const SessionTable& sessions);

  void openDetails();
  // Writes the record's rows into the buffer; `index` must be below the loaded count.
  void showDetails(std::size_t index);
  void clearDetails();

  // Equal pads on both sides, so an odd remainder leaves the field's last cell unwritten.
  static std::string centreText(std::string_view text, int width);

 private:
  void writeRow(int offset, std::string_view text, int width);

  const SessionTable& sessions_;
};

}  // namespace kdw
