#include "screen/console.h"

#include <algorithm>
#include <cstring>

namespace kdw {
namespace {

Console* gConsole = nullptr;
bool gScanPending = false;
std::uint8_t gPendingScan = 0;
std::uint8_t gTypedByte = 0;

// The cell at (row, column) counted from the buffer's start; rows run on into the next.
std::size_t cellIndex(Row row, Column column) {
  return std::size_t(row.value()) * kScreenColumns + std::size_t(column.value());
}

// Cells from (row, column) to the end of the buffer: writes stop there, and
// a position before the buffer writes nothing.
std::size_t cellsFrom(Row row, Column column) {
  if (row < Row(0) || column < Column(0)) return 0;
  const std::size_t start = cellIndex(row, column);
  const std::size_t total = std::size_t(kScreenRows) * kScreenColumns;
  return start >= total ? 0 : total - start;
}

// Only for a position inside the buffer.
std::uint8_t* cellAt(Row row, Column column) {
  return console().buffer() + cellIndex(row, column) * 2;
}

void showCells(Row row, Column column, std::size_t count) {
  console().showBuffer(std::uint16_t(cellIndex(row, column) * 2), std::uint16_t(count * 2));
}

}  // namespace

Console::Console() {
  for (std::size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 0x07;
  }
}

void Console::message(std::string_view text) {
  if (!fullScreen_) {
    writeConsoleText(text);
    return;
  }
  // On the full screen a message is written at the cursor, as a console would print it.
  noteScreenMessage(text);
  std::uint16_t row = cursorRow_;
  std::uint16_t column = cursorColumn_;
  for (char c : text) {
    if (c == '\n') {
      if (row + 1 < kScreenRows) ++row;
    } else if (c == '\r') {
      column = 0;
    } else {
      if (column >= kScreenColumns) {
        column = 0;
        if (row + 1 < kScreenRows) ++row;
      }
      std::uint8_t* cell = buffer() + std::size_t(row) * kRowBytes + std::size_t(column) * 2;
      cell[0] = std::uint8_t(c);
      cell[1] = 0x07;
      ++column;
    }
  }
  setCursorPosition(row, std::min<std::uint16_t>(column, kScreenColumns - 1));
  showBuffer(0, kVideoBufferLength);
  // Work may follow before the next key wait (the indexing after its first message).
  flush();
}

Console& console() { return *gConsole; }

void setConsole(Console* backend) {
  gConsole = backend;
  resetKeyState();
}

void VioGetBuf(std::uint8_t** buffer, std::uint16_t* length) {
  *buffer = console().buffer();
  *length = kVideoBufferLength;
}

void VioShowBuf(std::uint16_t offset, std::uint16_t length) {
  if (offset >= kVideoBufferLength) return;
  length = std::min<std::uint16_t>(length, kVideoBufferLength - offset);
  console().showBuffer(offset, length);
}

void VioSetCurPos(Row row, Column column) {
  console().setCursorPosition(std::uint16_t(row.value()), std::uint16_t(column.value()));
}

void VioGetCurType(CursorType* type) { *type = console().cursorType(); }

void VioSetCurType(const CursorType* type) { console().setCursorType(*type); }

void VioWrtCharStr(const char* text, std::uint16_t length, Row row, Column column) {
  const std::size_t count = std::min<std::size_t>(length, cellsFrom(row, column));
  if (count == 0) return;
  std::uint8_t* cell = cellAt(row, column);
  for (std::size_t i = 0; i < count; ++i) cell[i * 2] = std::uint8_t(text[i]);
  showCells(row, column, count);
}

void VioWrtCharStrAtt(const char* text, std::uint16_t length, Row row, Column column,
                      std::uint8_t attribute) {
  const std::size_t count = std::min<std::size_t>(length, cellsFrom(row, column));
  if (count == 0) return;
  std::uint8_t* cell = cellAt(row, column);
  for (std::size_t i = 0; i < count; ++i) {
    cell[i * 2] = std::uint8_t(text[i]);
    cell[i * 2 + 1] = attribute;
  }
  showCells(row, column, count);
}

void VioWrtNCell(const std::uint8_t cellValue[2], std::uint16_t count, Row row, Column column) {
  const std::size_t n = std::min<std::size_t>(count, cellsFrom(row, column));
  if (n == 0) return;
  std::uint8_t* cell = cellAt(row, column);
  for (std::size_t i = 0; i < n; ++i) {
    cell[i * 2] = cellValue[0];
    cell[i * 2 + 1] = cellValue[1];
  }
  showCells(row, column, n);
}

void KbdCharIn(KeyInfo* key) { *key = console().readKeyboard(); }

namespace {

// The key's character code; a scan code after a prefix is kept for the next call.
int firstCode(const KeyInfo& key) {
  if (key.charCode == kPrefixFunction || key.charCode == kPrefixCursorBlock) {
    gScanPending = true;
    gPendingScan = key.scanCode;
    gTypedByte = key.typed;
  }
  return key.charCode;
}

}  // namespace

int readKey() {
  if (gScanPending) {
    gScanPending = false;
    return gPendingScan;
  }
  KeyInfo key;
  KbdCharIn(&key);
  return firstCode(key);
}

int readKeyOrWake(const KeyWake& wake) {
  if (gScanPending) return readKey();
  const std::optional<KeyInfo> key = console().readKeyboardOrWake(wake);
  return key ? firstCode(*key) : kWoken;
}

std::uint8_t typedByte() { return gTypedByte; }

void resetKeyState() {
  gScanPending = false;
  gPendingScan = 0;
  gTypedByte = 0;
}

}  // namespace kdw
