/*
 * Translates between code page 866 bytes and Unicode through two constant tables, one for bytes
 * 0-31 and one for 128-255; the ASCII between them needs none. The byte-to-glyph lookup is the
 * base: both the UTF-8 conversion and the choice of a narrow substitute start from its result, so
 * a change to a table reaches both. The narrow path then passes the glyph through a box-drawing
 * switch and, failing that, a symbol switch. The reverse lookup searches the upper table alone.
 * Nothing here keeps state, so calls can come in any order.
 */
#include "screen/cp866.h"

#include <array>

namespace kdw {
namespace {

// Byte 0 has no glyph of its own and shows as a blank.
// clang-format off
constexpr char16_t kLow[32] = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
// clang-format on

// clang-format off
constexpr char16_t kHigh[128] = {
    // 0x80: А..Я
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',
    // 0xA0: а..п
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',
    // 0xB0: shades and box drawing
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    // 0xE0: р..я
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',
    // 0xF0
    u'\u0401', u'\u0451', u'\u0404', u'\u0454', u'\u0407', u'\u0457', u'\u040E', u'\u045E',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u2116', u'\u00A4', u'\u25A0', u'\u00A0',
};
// clang-format on

}  // namespace

// Every byte has an answer, and none is a control character. The upper table is indexed from 128:
// byte 0xE0 (224) reads kHigh[96], U+0440.
char32_t cp866Glyph(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return U'\u2302';
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

// Not a full inverse of cp866Glyph: U+2192 is drawn for byte 26 but gives -1 here, because kLow is
// not searched. U+0451 sits at kHigh[113] and gives 241.
int cp866Byte(char32_t codePoint) {
  if (codePoint < 0x80) return int(codePoint);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == codePoint) return 128 + i;
  return -1;
}

// The first byte carries the length mark and the top bits, each later byte six more bits: U+2502
// becomes E2 94 82. The caller must pass a valid code point, as none is rejected.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

namespace {

// The blocks, shades, dots and arrows; '?' for any other glyph.
NarrowGlyph symbolGlyph(char32_t c) {
  using enum LineGlyph;
  // Half blocks become the full block, so which half was filled is lost.
  switch (c) {
    case U'\u2588':
    case U'\u2580':
    case U'\u2584':
    case U'\u258C':
    case U'\u2590':
    case U'\u25A0': return {Block, '#'};
    case U'\u2591':
    case U'\u2592':
    case U'\u2593': return {Board, '#'};
    case U'\u2022':
    case U'\u2219':
    case U'\u00B7': return {Bullet, 'o'};
    case U'\u00B0': return {Degree, '\''};
    case U'\u2191':
    case U'\u25B2': return {UArrow, '^'};
    case U'\u2193':
    case U'\u25BC': return {DArrow, 'v'};
    case U'\u2190':
    case U'\u25C4': return {LArrow, '<'};
    case U'\u2192':
    case U'\u25BA': return {RArrow, '>'};
    // Cyrillic letters end here too, as do the card suits and the root sign.
    default: return {None, '?'};
  }
}

// The box-drawing glyphs, single and double lines alike (the terminal's line set has one kind);
// the others as symbolGlyph gives them.
NarrowGlyph boxLineGlyph(char32_t c) {
  using enum LineGlyph;
  // Corners that mix single and double lines join the plain corner of the same direction: byte
  // 0xC9 is U+2554 and gives ULCorner, or '+' without a line set.
  switch (c) {
    case U'\u2500':
    case U'\u2550': return {HLine, '-'};
    case U'\u2502':
    case U'\u2551': return {VLine, '|'};
    case U'\u250C':
    case U'\u2552':
    case U'\u2553':
    case U'\u2554': return {ULCorner, '+'};
    case U'\u2510':
    case U'\u2555':
    case U'\u2556':
    case U'\u2557': return {URCorner, '+'};
    case U'\u2514':
    case U'\u2558':
    case U'\u2559':
    case U'\u255A': return {LLCorner, '+'};
    case U'\u2518':
    case U'\u255B':
    case U'\u255C':
    case U'\u255D': return {LRCorner, '+'};
    case U'\u251C':
    case U'\u255E':
    case U'\u255F':
    case U'\u2560': return {LTee, '+'};
    case U'\u2524':
    case U'\u2561':
    case U'\u2562':
    case U'\u2563': return {RTee, '+'};
    case U'\u252C':
    case U'\u2564':
    case U'\u2565':
    case U'\u2566': return {TTee, '+'};
    case U'\u2534':
    case U'\u2567':
    case U'\u2568':
    case U'\u2569': return {BTee, '+'};
    case U'\u253C':
    case U'\u256A':
    case U'\u256B':
    case U'\u256C': return {Plus, '+'};
    default: return symbolGlyph(c);
  }
}

}  // namespace

// Works on the glyph, not the byte, so low bytes get substitutes as well: byte 24 is U+2191 and
// gives UArrow or '^', while byte 127 ends as '?'.
NarrowGlyph cp866NarrowGlyph(std::uint8_t byte) {
  const char32_t c = cp866Glyph(byte);
  if (c >= 0x20 && c < 0x7F) return {LineGlyph::None, char(c)};
  // Byte 255, the no-break space, would otherwise fall through to '?'.
  if (c == U'\u00A0') return {LineGlyph::None, ' '};
  return boxLineGlyph(c);
}

std::string cp866ToUtf8(std::string_view bytes) {
  std::string out;
  // Each table glyph lies below 0x10000 and takes at most three bytes, so the string never grows
  // past this reserve.
  out.reserve(bytes.size() * 3);
  // A newline is drawn like any other byte (10 gives U+25D9), so the result holds no line breaks.
  for (char b : bytes) appendUtf8(out, cp866Glyph(std::uint8_t(b)));
  return out;
}

}  // namespace kdw
