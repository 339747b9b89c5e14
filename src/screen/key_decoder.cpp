#include "screen/key_decoder.h"

#include <array>

#define NCURSES_NOMACROS 1
#include <curses.h>

#include "screen/cp866.h"

namespace kdw {
namespace {

constexpr KeyInfo kEnter{kKeyEnter, 28};
constexpr KeyInfo kEsc{kKeyEsc, 1};
constexpr KeyInfo kBackspace{8, 14};
constexpr KeyInfo kTab{9, 15};

constexpr KeyInfo cursorKey(std::uint8_t scanCode) { return {kPrefixCursorBlock, scanCode}; }
constexpr KeyInfo functionKey(std::uint8_t scanCode) { return {kPrefixFunction, scanCode}; }

// Scan codes of the PC keyboard beyond the ones the program reads.
constexpr std::uint8_t kScanF2 = scan::F2, kScanF5 = 63, kScanF6 = 64, kScanF7 = 65, kScanF8 = 66,
                       kScanF10 = 68, kScanF11 = 133, kScanF12 = 134;
constexpr std::uint8_t kScanEnd = 79, kScanInsert = 82, kScanDelete = 83;

// Our codes start far above the ones ncurses gives to terminfo's extended key names.
constexpr int kOwnKeyCodes = 0x2000;
constexpr int kCtrlPgUpCode = kOwnKeyCodes;
constexpr int kCtrlPgDnCode = kOwnKeyCodes + 1;
constexpr int kBoundCodes = kOwnKeyCodes + 16;

constexpr std::array<KeySequence, 44> kBound{{
    // F1-F4: VT100 keypad form, the VT220 form PuTTY sends, the Linux console's form.
    {"\033OP", functionKey(scan::F1)},
    {"\033OQ", functionKey(kScanF2)},
    {"\033OR", functionKey(scan::F3)},
    {"\033OS", functionKey(scan::F4)},
    {"\033[11~", functionKey(scan::F1)},
    {"\033[12~", functionKey(kScanF2)},
    {"\033[13~", functionKey(scan::F3)},
    {"\033[14~", functionKey(scan::F4)},
    {"\033[[A", functionKey(scan::F1)},
    {"\033[[B", functionKey(kScanF2)},
    {"\033[[C", functionKey(scan::F3)},
    {"\033[[D", functionKey(scan::F4)},
    {"\033[[E", functionKey(kScanF5)},
    {"\033[15~", functionKey(kScanF5)},
    {"\033[17~", functionKey(kScanF6)},
    {"\033[18~", functionKey(kScanF7)},
    {"\033[19~", functionKey(kScanF8)},
    {"\033[20~", functionKey(scan::F9)},
    {"\033[21~", functionKey(kScanF10)},
    // Home and End in the xterm, keypad, VT220 and rxvt forms.
    {"\033[H", cursorKey(scan::Home)},
    {"\033OH", cursorKey(scan::Home)},
    {"\033[1~", cursorKey(scan::Home)},
    {"\033[7~", cursorKey(scan::Home)},
    {"\033[F", cursorKey(kScanEnd)},
    {"\033OF", cursorKey(kScanEnd)},
    {"\033[4~", cursorKey(kScanEnd)},
    {"\033[8~", cursorKey(kScanEnd)},
    // Ctrl+PgUp and Ctrl+PgDn where terminfo has no kPRV5 and kNXT5 (screen, putty, linux).
    {"\033[5;5~", cursorKey(scan::CtrlPgUp)},
    {"\033[6;5~", cursorKey(scan::CtrlPgDn)},
    // The cursor block as a terminal sends it outside keypad mode, and in it.
    {"\033[A", cursorKey(scan::Up)},
    {"\033[B", cursorKey(scan::Down)},
    {"\033[C", cursorKey(scan::Right)},
    {"\033[D", cursorKey(scan::Left)},
    {"\033OA", cursorKey(scan::Up)},
    {"\033OB", cursorKey(scan::Down)},
    {"\033OC", cursorKey(scan::Right)},
    {"\033OD", cursorKey(scan::Left)},
    {"\033[5~", cursorKey(scan::PgUp)},
    {"\033[6~", cursorKey(scan::PgDn)},
    {"\033[2~", cursorKey(kScanInsert)},
    {"\033[3~", cursorKey(kScanDelete)},
    {"\033OM", kEnter},
    {"\033[23~", functionKey(kScanF11)},
    {"\033[24~", functionKey(kScanF12)},
}};

constexpr bool isFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// The length of a UTF-8 character from its first byte; 1 for a byte that starts none.
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

}  // namespace

std::span<const KeySequence> boundKeySequences() { return kBound; }

int boundKeyCode(std::size_t index) { return kBoundCodes + int(index); }
int ctrlPgUpKeyCode() { return kCtrlPgUpCode; }
int ctrlPgDnKeyCode() { return kCtrlPgDnCode; }

KeyInfo decodeKeyCode(int keyCode) {
  if (keyCode >= kBoundCodes && keyCode < kBoundCodes + int(kBound.size()))
    return kBound[std::size_t(keyCode - kBoundCodes)].key;
  if (keyCode >= KEY_F(1) && keyCode <= KEY_F(10))
    return functionKey(std::uint8_t(scan::F1 + (keyCode - KEY_F(1))));
  switch (keyCode) {
    case kCtrlPgUpCode: return cursorKey(scan::CtrlPgUp);
    case kCtrlPgDnCode: return cursorKey(scan::CtrlPgDn);
    case KEY_ENTER: return kEnter;
    case KEY_HOME:
    case KEY_A1: return cursorKey(scan::Home);
    case KEY_UP: return cursorKey(scan::Up);
    case KEY_PPAGE:
    case KEY_A3: return cursorKey(scan::PgUp);
    case KEY_LEFT: return cursorKey(scan::Left);
    case KEY_RIGHT: return cursorKey(scan::Right);
    case KEY_DOWN: return cursorKey(scan::Down);
    case KEY_NPAGE:
    case KEY_C3: return cursorKey(scan::PgDn);
    case KEY_END:
    case KEY_C1: return cursorKey(kScanEnd);
    case KEY_IC: return cursorKey(kScanInsert);
    case KEY_DC: return cursorKey(kScanDelete);
    case KEY_F(11): return functionKey(kScanF11);
    case KEY_F(12): return functionKey(kScanF12);
    case KEY_BACKSPACE: return kBackspace;
    default: return kIgnoredKey;
  }
}

KeyInfo decodeChar(std::uint32_t character) {
  switch (character) {
    case '\r':
    case '\n': return kEnter;
    case 27: return kEsc;
    case 8:
    case 127: return kBackspace;
    case 9: return kTab;
    case 0: return kIgnoredKey;  // Ctrl+Space: 0 would pose as the function-key prefix
    default: break;
  }
  // Characters outside ASCII come as their code page 866 byte, where it has one.
  if (character >= 0x80) {
    const int byte = character <= 0xFFFF ? cp866Byte(char32_t(character)) : -1;
    if (byte < 0) return kIgnoredKey;
    return {kPrefixFunction, scan::Typed, std::uint8_t(byte)};
  }
  return {std::uint8_t(character), 0};
}

KeyInfo decodeSequence(std::string_view bytes) {
  if (bytes.empty()) return kIgnoredKey;
  if (bytes.size() == 1) return decodeChar(static_cast<unsigned char>(bytes[0]));
  for (const KeySequence& s : kBound)
    if (s.bytes == bytes) return s.key;
  return kIgnoredKey;
}

bool keyComplete(std::string_view bytes) {
  if (bytes.empty()) return false;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (at(0) != 27) {
    const std::size_t need = utf8Length(at(0));
    for (std::size_t i = 1; i < bytes.size(); ++i)
      if ((at(i) & 0xC0) != 0x80) return true;  // broken: take what came
    return bytes.size() >= need;
  }
  if (bytes.size() == 1) return false;
  if (at(1) == 'O') return bytes.size() >= 3;
  if (at(1) != '[') return true;  // Alt and a key
  if (bytes.size() == 2) return false;
  if (at(2) == '[') return bytes.size() >= 4;  // ESC [ [ A, the Linux console's F1
  return isFinalByte(at(bytes.size() - 1));
}

}  // namespace kdw
