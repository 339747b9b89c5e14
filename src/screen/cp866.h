// Code page 866: the glyph of every byte. Bytes 0-31 and 127 have glyphs too,
// so that log text from remote systems is drawn and never drives the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kdw {

char32_t cp866Glyph(std::uint8_t byte);
// The byte whose glyph is `codePoint`: ASCII as itself, the rest from the upper half
// (Cyrillic, box drawing); -1 when code page 866 has no such glyph.
int cp866Byte(char32_t codePoint);
// The bytes as UTF-8 text, each byte as its glyph.
std::string cp866ToUtf8(std::string_view bytes);
void appendUtf8(std::string& out, char32_t codePoint);

// The glyphs of a terminal's line-drawing set; double lines share the single ones.
enum class LineGlyph : std::uint8_t {
  None,
  HLine,
  VLine,
  ULCorner,
  URCorner,
  LLCorner,
  LRCorner,
  LTee,
  RTee,
  TTee,
  BTee,
  Plus,
  Block,
  Board,
  Bullet,
  Degree,
  UArrow,
  DArrow,
  LArrow,
  RArrow,
};

// A byte drawn where the locale has no Unicode: a line-drawing glyph where one
// comes near, else `ascii` (the byte itself for printable ASCII, '?' for the rest).
struct NarrowGlyph {
  LineGlyph line = LineGlyph::None;
  char ascii = '?';  // also what stands in when the terminal has no line-drawing set
};
NarrowGlyph cp866NarrowGlyph(std::uint8_t byte);

}  // namespace kdw
