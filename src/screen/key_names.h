// Keys by name ("Down", "F3", "Esc", "5"), as tests script them.
#pragma once

#include <optional>
#include <string_view>

#include "screen/console.h"

namespace kdw {

// The keyboard read that the named key gives, or nothing for an unknown name.
std::optional<KeyInfo> keyByName(std::string_view name);

}  // namespace kdw
