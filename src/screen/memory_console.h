// The console that tests use: the buffer lives in memory, keys come from a
// script, and everything shown, printed or set can be read back.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "screen/console.h"

namespace kdw {

class MemoryConsole : public Console {
 public:
  MemoryConsole();

  // Queues keys by name (see keyByName); an unknown name is a test error and throws.
  void typeKeys(std::initializer_list<std::string_view> names);
  void typeKey(KeyInfo key) { keys_.push_back({key, {}, false}); }
  // Runs `action` when the script reaches this point (the log changing between two keys).
  void whenReached(std::function<void()> action) {
    keys_.push_back({{}, std::move(action), false});
  }
  // No key comes here for a while: a wait that also waits for a wake ends woken, once the wake's
  // descriptor is readable or its time has passed (at most kIdleMilliseconds); a plain key wait
  // passes over it.
  void idle() { keys_.push_back({{}, {}, true}); }
  static constexpr int kIdleMilliseconds = 2000;
  std::size_t keysLeft() const { return keys_.size(); }

  // The cells as the terminal would show them: updated only by showBuffer.
  const std::uint8_t* shown() const { return shown_.data(); }
  std::uint8_t shownChar(int row, int column) const { return shown_[cellOffset(row, column)]; }
  std::uint8_t shownAttr(int row, int column) const { return shown_[cellOffset(row, column) + 1]; }
  std::uint8_t charAt(int row, int column) const { return buffer()[cellOffset(row, column)]; }
  std::uint8_t attrAt(int row, int column) const { return buffer()[cellOffset(row, column) + 1]; }

  // What went to standard output (console phase) or to the screen as messages.
  const std::string& output() const { return output_; }
  std::size_t showCount() const { return showCount_; }
  std::size_t shownBytes() const { return shownBytes_; }
  int keyWaits() const { return keyWaits_; }
  const CursorType& currentCursorType() const { return cursorType_; }

  void showBuffer(std::uint16_t offset, std::uint16_t length) override;
  void setCursorPosition(std::uint16_t row, std::uint16_t column) override;
  CursorType cursorType() override { return cursorType_; }
  void setCursorType(const CursorType& type) override { cursorType_ = type; }
  // When the script has run out, Esc: no test can hang on a key wait.
  KeyInfo readKeyboard() override;
  std::optional<KeyInfo> readKeyboardOrWake(const KeyWake& wake) override;
  int wakeWaits() const { return wakeWaits_; }
  bool enterFullScreen() override;
  void leaveFullScreen() override { fullScreen_ = false; }

 protected:
  void writeConsoleText(std::string_view text) override { output_.append(text); }
  void noteScreenMessage(std::string_view text) override { output_.append(text); }

 private:
  static std::size_t cellOffset(int row, int column) {
    return std::size_t(row) * kRowBytes + std::size_t(column) * 2;
  }
  std::array<std::uint8_t, kVideoBufferLength> shown_{};
  struct ScriptEntry {
    KeyInfo key;
    std::function<void()> action;
    bool idle;
  };
  // Runs the actions at the script's head; with `skipIdle`, passes over idle entries too.
  void runActions(bool skipIdle);
  std::deque<ScriptEntry> keys_;
  std::string output_;
  CursorType cursorType_;
  std::size_t showCount_ = 0;
  std::size_t shownBytes_ = 0;
  int keyWaits_ = 0;
  int wakeWaits_ = 0;
};

}  // namespace kdw
