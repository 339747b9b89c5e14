// Code page 866: the glyph of every byte. Bytes 0-31 and 127 have glyphs too,
// so that log text from remote systems is drawn and never drives the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kdw {

char32_t cp866Glyph(std::uint8_t byte);
// The bytes as UTF-8 text, each byte as its glyph.
std::string cp866ToUtf8(std::string_view bytes);
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace kdw
