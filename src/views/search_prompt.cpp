/*
 * Lays a short text over part of one screen row and later puts the covered cells back, and reads a
 * search text with such a note as its input line. The first show copies the cells out of the
 * screen buffer and clear copies them back. readSearchText draws its note anew before waiting for
 * a key, and the note's destructor restores the row on return.
 */
#include "views/search_prompt.h"

#include <algorithm>

#include "screen/console.h"
#include "screen/termination.h"

namespace kdw {

void RowNote::show(Row row, Column column, int width, std::string_view text) {
  width = std::clamp(width, 0, kScreenColumns - column.value());
  if (width <= 0 || row.value() < 0 || row.value() >= kScreenRows || column.value() < 0) return;
  std::uint8_t* buffer = nullptr;
  std::uint16_t length = 0;
  VioGetBuf(&buffer, &length);
  const std::size_t at = std::size_t(row.value()) * kRowBytes + std::size_t(column.value()) * 2;
  // A repeated show must not save again, or it would keep the note's own text as the cells to
  // restore.
  if (saved_.empty()) {
    saved_.assign(buffer + at, buffer + at + std::size_t(width) * 2);
    row_ = row;
    column_ = column;
  }
  std::string cells(std::size_t(width), ' ');
  cells.replace(0, std::min(text.size(), cells.size()), text.substr(0, cells.size()));
  VioWrtCharStrAtt(cells.data(), std::uint16_t(width), row_, column_, saved_[1]);
}

void RowNote::clear() {
  if (saved_.empty()) return;
  std::uint8_t* buffer = nullptr;
  std::uint16_t length = 0;
  VioGetBuf(&buffer, &length);
  const std::size_t at = std::size_t(row_.value()) * kRowBytes + std::size_t(column_.value()) * 2;
  std::copy(saved_.begin(), saved_.end(), buffer + at);
  VioShowBuf(std::uint16_t(at), std::uint16_t(saved_.size()));
  saved_.clear();
}

bool readSearchText(Row row, Column column, int width, char lead, std::string& text) {
  CursorType before;
  VioGetCurType(&before);
  CursorType visible = before;
  if (visible.attribute == -1) visible = CursorType{};
  // One cell goes to lead and one to the cursor behind the text: a width of 20 takes 18
  // characters.
  const std::size_t most = std::size_t(std::max(width - 2, 0));
  RowNote prompt;
  text.clear();
  for (;;) {
    prompt.show(row, column, width, std::string(1, lead) + text);
    VioSetCurPos(row, column + 1 + int(text.size()));
    VioSetCurType(&visible);
    const int key = readKey();
    checkTermination();
    if (key == kKeyEnter || key == kKeyEsc) {
      VioSetCurType(&before);
      return key == kKeyEnter;
    }
    if (key == kPrefixCursorBlock) {
      // The second code of a cursor key is dropped here, or the next turn would take it for text.
      readKey();
    } else if (key == kPrefixFunction) {
      if (readKey() == scan::Typed && text.size() < most) text += char(typedByte());
    } else if (key == 8) {
      if (!text.empty()) text.pop_back();
    } else if (key >= 32 && key < 127 && text.size() < most) {
      text += char(key);
    }
  }
}

}  // namespace kdw
