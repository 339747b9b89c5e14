// Screens compared as text: a row of the in-memory console as UTF-8, and its
// attributes as two hex digits a cell.
#pragma once

#include <string>
#include <string_view>

#include "screen/memory_console.h"

namespace kdw::test {

enum class Source { Buffer, Shown };

// Columns [first, last] of a row, each cell as its glyph.
std::string rowText(const MemoryConsole& c, int row, int first = 0, int last = 79,
                    Source source = Source::Buffer);
// The same cells' attributes, "1F1F1A..." (two hex digits a cell).
std::string rowAttrs(const MemoryConsole& c, int row, int first = 0, int last = 79,
                     Source source = Source::Buffer);
// Code page 866 bytes written in the source as UTF-8 glyphs, for expected texts.
std::string utf8(std::string_view cp866Bytes);
// One attribute repeated, in the form of rowAttrs.
std::string attrs(unsigned attribute, int count);
// The whole screen, one line a row, for failure messages.
std::string screenDump(const MemoryConsole& c, Source source = Source::Buffer);

}  // namespace kdw::test
