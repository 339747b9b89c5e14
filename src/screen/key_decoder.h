// Terminal input turned into the keyboard reads the program expects: ncurses
// key codes, characters, and the raw byte sequences of the console phase.
// Pure tables, so that every translation can be tested without a terminal.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "screen/console.h"

namespace kdw {

// What a key that the program has no use for gives: a function key no table knows.
inline constexpr KeyInfo kIgnoredKey{kPrefixFunction, 0xFF};

// A terminal sequence bound with define_key on top of what terminfo knows.
struct KeySequence {
  std::string_view bytes;
  KeyInfo key;
};

// The bound sequences: the forms of F1-F4, Home, Ctrl+PgUp and Ctrl+PgDn that
// terminfo often misses, and the plain cursor-key forms read before the full screen.
std::span<const KeySequence> boundKeySequences();

// The ncurses key code under which boundKeySequences()[index] is bound: above
// every code ncurses hands out itself.
int boundKeyCode(std::size_t index);
// The ncurses key codes for terminfo's Ctrl+PgUp and Ctrl+PgDn (kPRV5, kNXT5).
int ctrlPgUpKeyCode();
int ctrlPgDnKeyCode();

// A key code from wget_wch (KEY_CODE_YES), including the bound codes above.
KeyInfo decodeKeyCode(int keyCode);
// A character from wget_wch, or one byte read in the console phase.
KeyInfo decodeChar(std::uint32_t character);
// The bytes of one key read in raw mode: a byte, a UTF-8 character or an escape sequence.
KeyInfo decodeSequence(std::string_view bytes);

// Whether `bytes` hold one whole key: a lone Esc or an unfinished escape
// sequence or UTF-8 character is not whole yet (the reader waits a moment more).
bool keyComplete(std::string_view bytes);

}  // namespace kdw
