// A rectangle of the screen, inclusive on all four sides.
#pragma once

#include "screen/screen_position.h"

namespace kdw {

struct Rect {
  Column left;
  Row top;
  Column right;
  Row bottom;
};

inline constexpr Rect kWholeScreen{Column(0), Row(0), Column(79), Row(24)};

}  // namespace kdw
