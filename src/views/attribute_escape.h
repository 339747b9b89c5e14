// The byte that sets a colour inside text that a viewer shows.
#pragma once

namespace kdw {

// Inside text that a viewer shows, this byte and the one after it set the attribute of the
// characters that follow, taking no column.
inline constexpr char kAttributeEscape = 27;

}  // namespace kdw
