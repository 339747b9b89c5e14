/*
 * Reads console cells into strings. A cell is two bytes, the character and then its attribute, so
 * a column starts at row * kRowBytes + column * 2. rowText and rowAttrs take the same inclusive
 * column range from either the buffer or the shown screen, so a glyph and its two hex digits can
 * be matched by position.
 */
#include "support/screen_text.h"

#include <cstdio>

#include "screen/cp866.h"

namespace kdw::test {
namespace {

const std::uint8_t* cells(const MemoryConsole& c, Source source) {
  return source == Source::Shown ? c.shown() : c.buffer();
}

}  // namespace

std::string rowText(const MemoryConsole& c, int row, int first, int last, Source source) {
  std::string out;
  const std::uint8_t* b = cells(c, source);
  for (int column = first; column <= last; ++column)
    appendUtf8(out, cp866Glyph(b[row * kRowBytes + column * 2]));
  return out;
}

std::string rowAttrs(const MemoryConsole& c, int row, int first, int last, Source source) {
  std::string out;
  const std::uint8_t* b = cells(c, source);
  char hex[3];
  for (int column = first; column <= last; ++column) {
    std::snprintf(hex, sizeof hex, "%02X", b[row * kRowBytes + column * 2 + 1]);
    out += hex;
  }
  return out;
}

std::string utf8(std::string_view cp866Bytes) { return cp866ToUtf8(cp866Bytes); }

std::string attrs(unsigned attribute, int count) {
  char hex[3];
  // Without the mask 0x11F would print as "11F" and be cut to "11"; with it the text is "1F".
  std::snprintf(hex, sizeof hex, "%02X", attribute & 0xFF);
  std::string out;
  for (int i = 0; i < count; ++i) out += hex;
  return out;
}

std::string screenDump(const MemoryConsole& c, Source source) {
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) out += rowText(c, row, 0, 79, source) + "\n";
  return out;
}

}  // namespace kdw::test
