// Names that come from the user or from kdw.cfg, made safe to print: a log's
// name may hold bytes that a terminal would take as commands.
#pragma once

#include <string>
#include <string_view>

namespace kdw {

// `text` with its control bytes made visible, as less shows them: "^[" for ESC
// (and "^@".."^_", "^?" for the others), "<9B>" for a C1 byte, "<U+009B>" for a
// C1 character of the locale's multibyte set (UTF-8: C2 9B). Every other byte,
// and every other character of the locale, stays as it is.
std::string printable(std::string_view text);

}  // namespace kdw
