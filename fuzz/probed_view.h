// A viewer opened the way the user opens it, with its keys scripted, and
// checked before every key and after it closes: the frame whole, the bar's
// thumb where the top line is, the screen shown as drawn, the screen under it
// put back, and the sideways scroll as Left, Right and Home leave it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_harness.h"
#include "log/log_stream.h"
#include "screen/console.h"
#include "screen/memory_console.h"

namespace kdw::fuzz {

// The scroll offset that the keys leave, as the viewer's loop must count it.
inline int offsetAfter(int offset, const std::vector<KeyInfo>& keys) {
  for (const KeyInfo& key : keys) {
    if (key.charCode != kPrefixCursorBlock) continue;
    if (key.scanCode == scan::Right && offset < 255) ++offset;
    if (key.scanCode == scan::Left && offset > 0) --offset;
    if (key.scanCode == scan::Home) offset = 0;
  }
  return offset;
}

// A viewer with its state in view, for the checks; it paints as the one it derives from.
template <class View>
class Probed : public View {
 public:
  Probed() : View() {}
  // The top line's position: the stream's, or the source's for a log without one.
  FileOffset top() {
    return this->text.stream() ? ftello(this->text.stream()) : this->text.position();
  }
  FileOffset measuredSize() const { return this->fileSize; }
  int offset() const { return this->horizontalOffset; }
};

using Cells = std::array<std::uint8_t, kVideoBufferLength>;

inline Cells bufferOf(const MemoryConsole& screen) {
  Cells cells;
  std::memcpy(cells.data(), screen.buffer(), cells.size());
  return cells;
}

// The double frame of the full-screen viewer; the raw log's bar stands on its right edge.
inline void checkFrame(const MemoryConsole& screen, bool scrollBar, FileOffset top,
                       FileOffset size) {
  constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomRight = 0xBC, kBottomLeft = 0xC8,
                         kHorizontal = 0xCD, kVertical = 0xBA, kThumb = 0xDB;
  require(screen.charAt(0, 0) == kTopLeft && screen.charAt(0, 79) == kTopRight &&
              screen.charAt(24, 79) == kBottomRight && screen.charAt(24, 0) == kBottomLeft,
          "the frame's corners stay");
  for (int column = 1; column < 79; ++column)
    require(screen.charAt(0, column) == kHorizontal && screen.charAt(24, column) == kHorizontal,
            "the frame's top and bottom stay");
  int thumbRow = -1;
  for (int row = 1; row < 24; ++row) {
    require(screen.charAt(row, 0) == kVertical, "the frame's left edge stays");
    const std::uint8_t right = screen.charAt(row, 79);
    if (scrollBar && right == kThumb) {
      require(thumbRow < 0, "the bar has one thumb");
      thumbRow = row;
    } else {
      require(right == kVertical, "the right edge is the frame or the bar");
    }
  }
  if (!scrollBar) return;
  require(thumbRow > 0, "the bar has its thumb");
  if (size > 0) require(thumbRow == 1 + int(22 * top / size), "the thumb is where the top line is");
}

struct Opening {
  bool scrollBar = false;               // the raw log painter draws the bar
  const std::uint8_t* bytes = nullptr;  // the viewed bytes, when the test has them
};

// Opens `viewer` through `open` (view, or showSession) with the keys queued,
// and checks the picture before every key and the screen after it closes.
template <class View, class Open>
void runViewer(MemoryConsole& screen, Probed<View>& viewer, int& offset,
               const std::vector<KeyInfo>& keys, FileOffset home, const Opening& opening,
               Open open) {
  require(screen.keysLeft() == 0, "no key is left over from an earlier viewer");
  const Cells before = bufferOf(screen);
  bool first = true;
  const auto check = [&] {
    const FileOffset size = viewer.measuredSize();
    const FileOffset top = viewer.top();
    require(std::memcmp(screen.shown(), screen.buffer(), kVideoBufferLength) == 0,
            "the screen shows what was drawn");
    require(top >= 0 && top <= size, "the top line lies inside the stream");
    checkFrame(screen, opening.scrollBar, top, size);
    if (first) {
      require(top <= std::max<FileOffset>(home, 0), "the opening shows the start line or above it");
      if (opening.bytes && top > 0)
        require(opening.bytes[top - 1] == '\n', "the opening starts the window at a line");
    }
    first = false;
  };
  for (const KeyInfo& key : keys) {
    screen.whenReached(check);
    screen.typeKey(key);
  }
  // Without an Enter, the empty script ends the viewer with Esc.
  if (keys.empty() || keys.back().charCode != kKeyEnter) screen.whenReached(check);

  open();

  require(screen.keysLeft() == 0, "the viewer reads every key up to Enter or Esc");
  require(bufferOf(screen) == before, "closing puts back the screen under the viewer");
  require(std::memcmp(screen.shown(), screen.buffer(), kVideoBufferLength) == 0,
          "closing shows the screen put back");
  offset = offsetAfter(offset, keys);
  require(viewer.offset() == offset, "the sideways scroll follows Left, Right and Home");
}

}  // namespace kdw::fuzz
