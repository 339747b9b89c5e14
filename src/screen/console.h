// The console services: a logical video buffer of 25 x 80 cells (character
// byte in code page 866, attribute byte), the hardware cursor, and one key at a
// time. The rest of the program calls only the operation names below; a
// backend chosen once at start (TerminalConsole, or MemoryConsole in tests)
// does the work.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/screen_position.h"

namespace kdw {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kRowBytes = kScreenColumns * 2;
inline constexpr std::uint16_t kVideoBufferLength = kScreenRows * kRowBytes;

// Cursor record: start line, end line, width, attribute. Attribute -1 hides the cursor.
struct CursorType {
  std::uint16_t startLine = 14;
  std::uint16_t endLine = 15;
  std::uint16_t width = 1;
  std::int16_t attribute = 0;
};

// What one keyboard read gives: the character code, and for the cursor block
// (character 224) and the function keys (character 0) the scan code.
struct KeyInfo {
  std::uint8_t charCode = 0;
  std::uint8_t scanCode = 0;
  std::uint8_t typed = 0;  // with scan::Typed: the code page 866 byte of the character
};

// What a key wait may also wake for, besides a key: a descriptor that becomes readable, or a
// time that passes.
struct KeyWake {
  int fd = -1;         // -1: no descriptor
  int timeoutMs = -1;  // -1: no time limit
};

inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEsc = 27;
inline constexpr std::uint8_t kPrefixCursorBlock = 224;
inline constexpr std::uint8_t kPrefixFunction = 0;

// Scan codes after the prefixes.
namespace scan {
inline constexpr std::uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, Down = 80,
                              PgDn = 81, CtrlPgDn = 118, CtrlPgUp = 132;
inline constexpr std::uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F9 = 67;
// A character outside ASCII that code page 866 has, behind the function-key prefix: a byte
// of its own (224 is 'р') would pose as the cursor-block prefix.
inline constexpr std::uint8_t Typed = 0xFE;
}  // namespace scan

class Console {
 public:
  Console();
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  std::uint8_t* buffer() { return cells_.data(); }
  const std::uint8_t* buffer() const { return cells_.data(); }

  // Makes bytes [offset, offset + length) of the buffer visible; clipped to the buffer.
  virtual void showBuffer(std::uint16_t offset, std::uint16_t length) = 0;
  virtual void setCursorPosition(std::uint16_t row, std::uint16_t column) = 0;
  virtual CursorType cursorType() = 0;
  virtual void setCursorType(const CursorType& type) = 0;
  // Waits for one key. In the console phase, returns at once when input is no terminal.
  virtual KeyInfo readKeyboard() = 0;
  // A key already typed, without a wait; false when none is waiting.
  virtual bool pollKeyboard(KeyInfo* /*key*/) { return false; }
  // Waits for one key or for `wake`, whichever comes first: nullopt when the wake came. A key
  // that has come already answers before the wake. A backend that cannot wait so just waits.
  virtual std::optional<KeyInfo> readKeyboardOrWake(const KeyWake& wake) {
    (void)wake;
    return readKeyboard();
  }

  // The full screen (the terminal's alternate screen). Returns false, having
  // printed one line that says why, when it cannot be had.
  virtual bool enterFullScreen() = 0;
  virtual void leaveFullScreen() = 0;
  bool fullScreen() const { return fullScreen_; }

  // A console message: standard output in the console phase, the screen at the
  // cursor while the full screen is up.
  void message(std::string_view text);

  std::uint16_t cursorRow() const { return cursorRow_; }
  std::uint16_t cursorColumn() const { return cursorColumn_; }

  // The keys of the screen in use, one line of code page 866 text (cut to the screen's
  // width). A terminal taller than the screen shows it on the row below the picture.
  void setKeyLine(std::string_view text) {
    keyLine_.assign(text.substr(0, kScreenColumns));
    keyLineChanged();
  }
  std::string_view keyLine() const { return keyLine_; }

  // Makes everything shown so far reach the terminal now; a backend may hold shows back
  // until it waits for a key, so work that shows progress without one calls this.
  virtual void flush() {}

 protected:
  virtual void writeConsoleText(std::string_view text) = 0;
  // Sees a message that went to the full screen (tests keep them all).
  virtual void noteScreenMessage(std::string_view) {}
  virtual void keyLineChanged() {}
  void rememberCursor(std::uint16_t row, std::uint16_t column) {
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  bool fullScreen_ = false;

 private:
  std::array<std::uint8_t, kVideoBufferLength> cells_{};
  std::uint16_t cursorRow_ = 0;
  std::uint16_t cursorColumn_ = 0;
  std::string keyLine_;
};

// The backend in use. Set once at start (tests set a fresh MemoryConsole per test).
Console& console();
void setConsole(Console* backend);

// The operations the program calls. Every write is clipped to the buffer.
void VioGetBuf(std::uint8_t** buffer, std::uint16_t* length);
void VioShowBuf(std::uint16_t offset, std::uint16_t length);
void VioSetCurPos(Row row, Column column);
void VioGetCurType(CursorType* type);
void VioSetCurType(const CursorType* type);
void VioWrtCharStr(const char* text, std::uint16_t length, Row row, Column column);
void VioWrtCharStrAtt(const char* text, std::uint16_t length, Row row, Column column,
                      std::uint8_t attribute);
void VioWrtNCell(const std::uint8_t cell[2], std::uint16_t count, Row row, Column column);
void KbdCharIn(KeyInfo* key);

// One code at a time: after 0 or 224 the scan code comes with the next call, without a wait.
int readKey();
// The code page 866 byte of the last scan::Typed key that readKey handed out.
std::uint8_t typedByte();
// What readKeyOrWake gives when the wake came before a key.
inline constexpr int kWoken = -1;
// As readKey, but a wait for a new key also ends on `wake`; then kWoken.
int readKeyOrWake(const KeyWake& wake);
// Forgets a scan code kept by readKey (a fresh console starts without one).
void resetKeyState();

}  // namespace kdw
