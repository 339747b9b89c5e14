// The pieces of a search that show on one row of a pane or a viewer's frame: the prompt the
// text is typed into, and the notes ("Not found", how far a search has got) that cover part
// of the row until they are taken away.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen_position.h"

namespace kdw {

// A note over `width` cells of a row from `column`, drawn in the attribute of the first
// cell it covers; the cells under it come back when it is cleared or destroyed.
class RowNote {
 public:
  RowNote() = default;
  ~RowNote() { clear(); }
  RowNote(const RowNote&) = delete;
  RowNote& operator=(const RowNote&) = delete;

  // Writes `text` (code page 866), cut or padded to the width, and shows it.
  void show(Row row, Column column, int width, std::string_view text);
  // Puts the cells back and shows them; nothing when no note is up.
  void clear();
  bool up() const { return !saved_.empty(); }

 private:
  Row row_{0};
  Column column_{0};
  std::vector<std::uint8_t> saved_;  // the covered cells, character and attribute
};

// Reads a search text on a row: `lead` ("/" or "?") and the text as typed, the cursor shown
// at its end. Printable keys and typed code page 866 characters add to it, Backspace takes
// the last one back, Enter ends it; Esc gives false. The row is put back either way.
bool readSearchText(Row row, Column column, int width, char lead, std::string& text);

}  // namespace kdw
