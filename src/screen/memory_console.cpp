/*
 * Plays a queue of keys, actions and idle spells against the program and keeps a second copy of
 * the cells, which changes only when a stretch of the buffer is shown. Both kinds of key wait
 * first run the actions at the head of the queue, so a scripted change happens just before the key
 * behind it is read.
 */
#include "screen/memory_console.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "screen/key_names.h"

namespace kdw {

MemoryConsole::MemoryConsole() { std::memcpy(shown_.data(), buffer(), shown_.size()); }

void MemoryConsole::typeKeys(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    auto key = keyByName(name);
    if (!key) throw std::invalid_argument("unknown key name: " + std::string(name));
    keys_.push_back({*key, {}, false});
  }
}

void MemoryConsole::showBuffer(std::uint16_t offset, std::uint16_t length) {
  if (offset >= kVideoBufferLength) return;
  // A stretch that runs past the buffer is cut, and shownBytes_ counts only what was copied.
  length = std::min<std::uint16_t>(length, kVideoBufferLength - offset);
  std::memcpy(shown_.data() + offset, buffer() + offset, length);
  ++showCount_;
  shownBytes_ += length;
}

void MemoryConsole::setCursorPosition(std::uint16_t row, std::uint16_t column) {
  rememberCursor(row, column);
}

void MemoryConsole::runActions(bool skipIdle) {
  while (!keys_.empty() && (keys_.front().action || (skipIdle && keys_.front().idle))) {
    // The entry leaves the queue before its action runs, so the action may itself queue or read
    // keys.
    auto action = std::move(keys_.front().action);
    keys_.pop_front();
    if (action) action();
  }
}

std::optional<KeyInfo> MemoryConsole::readKeyboardOrWake(const KeyWake& wake) {
  ++wakeWaits_;
  runActions(false);
  // A wait that gets a key this way counts in both wakeWaits_ and keyWaits_.
  if (keys_.empty() || !keys_.front().idle) return readKeyboard();
  keys_.pop_front();
  // A timeout of -1 gives 2000 ms, 500 stays 500, and 5000 is cut to 2000.
  const int limit =
      wake.timeoutMs < 0 ? kIdleMilliseconds : std::min(wake.timeoutMs, int(kIdleMilliseconds));
  pollfd descriptor{wake.fd, POLLIN, 0};
  poll(&descriptor, wake.fd < 0 ? 0 : 1, limit);
  return std::nullopt;
}

KeyInfo MemoryConsole::readKeyboard() {
  ++keyWaits_;
  runActions(true);
  if (keys_.empty()) return KeyInfo{kKeyEsc, 1};
  const KeyInfo key = keys_.front().key;
  keys_.pop_front();
  return key;
}

bool MemoryConsole::enterFullScreen() {
  fullScreen_ = true;
  return true;
}

}  // namespace kdw
