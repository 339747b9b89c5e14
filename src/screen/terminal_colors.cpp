#include "screen/terminal_colors.h"

#include <algorithm>

namespace kdw {

ColorMode chooseColorMode(bool hasColors, int colors) {
  if (!hasColors || colors < 8) return ColorMode::Mono;
  return colors >= 16 ? ColorMode::Colors16 : ColorMode::Colors8;
}

int pcToAnsi(int pcColor) {
  // The PC puts blue in bit 0 and red in bit 2; ANSI the other way round.
  static constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kBase[pcColor & 7] | (pcColor & 8);
}

TerminalColor mapAttribute(std::uint8_t attribute, ColorMode mode) {
  const int fg = attribute & 0x0F;
  const int bg = attribute >> 4;
  TerminalColor c;
  switch (mode) {
    case ColorMode::Colors16:
      c.foreground = pcToAnsi(fg);
      c.background = pcToAnsi(bg);
      break;
    case ColorMode::Colors8:
      // A cursor bar differs from its row only in bit 7: reverse video keeps it visible.
      c.foreground = pcToAnsi(fg & 7);
      c.background = pcToAnsi(bg & 7);
      c.bold = (fg & 8) != 0;
      c.reverse = (bg & 8) != 0;
      break;
    case ColorMode::Mono:
      c.bold = (fg & 8) != 0;
      c.reverse = (bg & 8) != 0;
      break;
  }
  return c;
}

ColorPairs::ColorPairs(int capacity) : limit_(std::clamp(capacity, 1, 257)) {}

ColorPairs::Pair ColorPairs::find(int foreground, int background) {
  const std::size_t key = std::size_t(foreground & 15) * 16 + std::size_t(background & 15);
  if (numbers_[key] != 0) return {numbers_[key], false};
  if (next_ >= limit_) return {0, false};
  numbers_[key] = std::int16_t(next_++);
  return {numbers_[key], true};
}

}  // namespace kdw
