// The real console: the logical buffer drawn on a terminal through ncursesw.
#pragma once

#include <memory>

#include "screen/console.h"

namespace kdw {

std::unique_ptr<Console> makeTerminalConsole();

}  // namespace kdw
