// A text attribute byte as a terminal can show it: colour numbers in the
// terminal's (ANSI) order, and bold or reverse video where colours run short.
#pragma once

#include <array>
#include <cstdint>

namespace kdw {

enum class ColorMode {
  Colors16,  // the 16 colours as they are
  Colors8,   // bright foreground as bold, bright background as reverse video
  Mono,      // no colours: bold and reverse video only
};

ColorMode chooseColorMode(bool hasColors, int colors);

// A PC colour (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8-15 their bright forms) as the terminal's colour number.
int pcToAnsi(int pcColor);

struct TerminalColor {
  int foreground = 7;  // ANSI colour number
  int background = 0;
  bool bold = false;
  bool reverse = false;
};

// Low nibble foreground, high nibble background; bit 7 is a bright background, never blink.
TerminalColor mapAttribute(std::uint8_t attribute, ColorMode mode);

// Colour pairs handed out as colour combinations are first met, so that a
// terminal with few pairs still gets every combination the program uses.
class ColorPairs {
 public:
  // `capacity`: the pairs there are, pair 0 (the terminal's own colours) included.
  explicit ColorPairs(int capacity);

  struct Pair {
    int number = 0;      // 0 when the pairs have run out
    bool fresh = false;  // just handed out: it must be defined before use
  };
  Pair find(int foreground, int background);

 private:
  std::array<std::int16_t, 256> numbers_{};  // by foreground * 16 + background; 0 none yet
  int next_ = 1;
  int limit_;
};

}  // namespace kdw
