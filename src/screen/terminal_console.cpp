#include "screen/terminal_console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "screen/cp866.h"
#include "screen/key_decoder.h"
#include "screen/terminal_colors.h"
#include "screen/termination.h"

// Last, and without its macros: none of them may stand in for a name above.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace kdw {
namespace {

constexpr char kShowCursor[] = "\033[?25h";  // DECTCEM set
constexpr char kHideCursor[] = "\033[?25l";  // DECTCEM reset
// How long the rest of an escape sequence may take to come; also ncurses' ESCDELAY.
constexpr int kEscapeMilliseconds = 25;
constexpr std::size_t kLongestKey = 16;

// What ended a wait of waitReady.
enum class Ready { Input, InputEnded, Wake, Signal, Timeout };

// Waits up to `milliseconds` (-1: as long as it takes) for the terminal, for `wakeFd` (-1: none)
// and for a signal; with no time limit it never wakes of itself. The terminal comes before the
// wake, and a signal before both: its handler has done what the caller looks at first.
Ready waitReady(int wakeFd, int milliseconds) {
  // poll passes over the descriptors that are -1.
  std::array<pollfd, 3> ready{
      {{STDIN_FILENO, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}}};
  const int count = poll(ready.data(), ready.size(), milliseconds);
  if (count == 0) return Ready::Timeout;
  if (count < 0) return Ready::Signal;  // a handler ran
  if (ready[1].revents != 0) {
    drainSignalWake();
    return Ready::Signal;
  }
  if ((ready[0].revents & POLLIN) != 0) return Ready::Input;
  if (ready[0].revents != 0) return Ready::InputEnded;  // hung up or closed
  return Ready::Wake;
}

constexpr KeyInfo kEndOfInput{kKeyEsc, 1};
constexpr std::size_t kCells = std::size_t(kScreenRows) * kScreenColumns;
// The key line: black on light grey, a bar apart from the picture above it.
constexpr std::uint8_t kKeyLineAttribute = 0x70;

// A terminfo string, or nullptr when the terminal has none. tigetstr marks a name that is no
// string capability with the address -1, which is compared as a number: no pointer is made of it.
const char* terminfoString(const char* name) {
  char* s = tigetstr(name);
  return s == nullptr || reinterpret_cast<std::intptr_t>(s) == -1 ? nullptr : s;
}

const cchar_t* lineDrawing(LineGlyph line) {
  switch (line) {
    case LineGlyph::HLine: return WACS_HLINE;
    case LineGlyph::VLine: return WACS_VLINE;
    case LineGlyph::ULCorner: return WACS_ULCORNER;
    case LineGlyph::URCorner: return WACS_URCORNER;
    case LineGlyph::LLCorner: return WACS_LLCORNER;
    case LineGlyph::LRCorner: return WACS_LRCORNER;
    case LineGlyph::LTee: return WACS_LTEE;
    case LineGlyph::RTee: return WACS_RTEE;
    case LineGlyph::TTee: return WACS_TTEE;
    case LineGlyph::BTee: return WACS_BTEE;
    case LineGlyph::Plus: return WACS_PLUS;
    case LineGlyph::Block: return WACS_BLOCK;
    case LineGlyph::Board: return WACS_CKBOARD;  // the stipple most terminals have
    case LineGlyph::Bullet: return WACS_BULLET;
    case LineGlyph::Degree: return WACS_DEGREE;
    case LineGlyph::UArrow: return WACS_UARROW;
    case LineGlyph::DArrow: return WACS_DARROW;
    case LineGlyph::LArrow: return WACS_LARROW;
    case LineGlyph::RArrow: return WACS_RARROW;
    case LineGlyph::None: break;
  }
  return nullptr;
}

class TerminalConsole;
TerminalConsole* gActive = nullptr;

class TerminalConsole final : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole() override;

  void showBuffer(std::uint16_t offset, std::uint16_t length) override;
  void setCursorPosition(std::uint16_t row, std::uint16_t column) override;
  CursorType cursorType() override { return cursor_; }
  void setCursorType(const CursorType& type) override;
  KeyInfo readKeyboard() override;
  bool pollKeyboard(KeyInfo* key) override;
  std::optional<KeyInfo> readKeyboardOrWake(const KeyWake& wake) override;
  bool enterFullScreen() override;
  void leaveFullScreen() override;
  void flush() override;

  // Gives the terminal back before the process ends (signals, exit()).
  void restoreTerminal();

 protected:
  void writeConsoleText(std::string_view text) override;

 private:
  // How one byte is drawn: a character and the attributes it needs of its own.
  struct Glyph {
    wchar_t character = L'?';
    attr_t attributes = A_NORMAL;
  };
  // How one attribute byte is drawn, worked out when first met.
  struct CellStyle {
    bool known = false;
    attr_t attributes = A_NORMAL;
    short pair = 0;
  };

  KeyInfo readConsoleKey();
  // One key of the full screen, or nullopt when `wake` came first.
  std::optional<KeyInfo> waitScreenKey(const KeyWake& wake);
  // One key of the full screen, waited for at most `milliseconds`; nullopt when none came (a
  // resize is no key). The end of input gives Esc.
  std::optional<KeyInfo> screenKeyWithin(int milliseconds);
  // Waits up to `milliseconds` (-1: as long as it takes) for a byte; false on a timeout, on a
  // signal, and at the end of input.
  bool readByte(int milliseconds, unsigned char* byte, bool* ended);
  void rawModeOn();
  void rawModeOff();
  void buildGlyphs();
  const CellStyle& style(std::uint8_t attribute);
  // Hands ncurses the shown cells that differ from what it last got, or every cell.
  void handOver(bool everyCell);
  // Hands ncurses `count` cells (character and attribute bytes) from (row, column) in one call.
  void handRun(int row, int column, const std::uint8_t* cells, std::size_t count);
  bool handedAsShown(std::size_t cell) const {
    return shown_[cell * 2] == handed_[cell * 2] && shown_[cell * 2 + 1] == handed_[cell * 2 + 1];
  }
  // The whole picture again, with the key line below it (entering the full screen, a resize).
  void drawEverything();
  void drawKeyLine();
  void keyLineChanged() override { drawKeyLine(); }
  void placeCursorAndRefresh();
  void writeOut(const char* bytes);
  // One line to standard error, on a line of its own.
  void complain(const std::string& line);
  void updateCrashSequence();

  const bool inputTerminal_;
  const bool outputTerminal_;
  termios userModes_{};  // as the terminal was when the program started
  termios beforeRaw_{};
  bool rawMode_ = false;
  CursorType cursor_;
  bool consoleCursorHidden_ = false;
  bool atLineStart_ = true;  // the console text so far ends a line

  SCREEN* screen_ = nullptr;
  // Shows reach the terminal in one refresh before the next key wait, not one a cell.
  bool refreshPending_ = false;
  // The picture as the program has shown it, and as ncurses last got it: a refresh hands
  // over only the cells in which the two differ, each once, however often it was shown.
  std::array<std::uint8_t, kVideoBufferLength> shown_{};
  std::array<std::uint8_t, kVideoBufferLength> handed_{};
  std::size_t shownFirst_ = kCells;  // the cells shown since the last hand-over
  std::size_t shownLast_ = 0;
  ColorMode colorMode_ = ColorMode::Mono;
  ColorPairs pairs_{1};
  std::array<CellStyle, 256> styles_{};
  std::array<Glyph, 256> glyphs_{};
};

void restoreActiveTerminal() {
  if (gActive) gActive->restoreTerminal();
}

TerminalConsole::TerminalConsole()
    : inputTerminal_(isatty(STDIN_FILENO) == 1), outputTerminal_(isatty(STDOUT_FILENO) == 1) {
  static bool once = false;
  if (!once) {
    once = true;
    std::setlocale(LC_ALL, "");
    // A return from main or exit() while the full screen is up still gives the terminal back.
    std::atexit(restoreActiveTerminal);
  }
  if (inputTerminal_ && tcgetattr(STDIN_FILENO, &userModes_) == 0) setCrashTermios(&userModes_);
  gActive = this;
  setRestoreHook(restoreActiveTerminal);
}

TerminalConsole::~TerminalConsole() {
  leaveFullScreen();
  rawModeOff();
  if (consoleCursorHidden_) writeOut(kShowCursor);
  setCrashRestoreSequence({});
  setCrashTermios(nullptr);
  setRestoreHook(nullptr);
  if (gActive == this) gActive = nullptr;
}

void TerminalConsole::restoreTerminal() {
  if (fullScreen_) {
    endwin();
    fullScreen_ = false;
  }
  rawModeOff();
  writeOut(kShowCursor);
  consoleCursorHidden_ = false;
  setCrashRestoreSequence({});
}

void TerminalConsole::writeConsoleText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (!text.empty()) atLineStart_ = text.back() == '\n' || text.back() == '\r';
}

void TerminalConsole::complain(const std::string& line) {
  const std::string text = (atLineStart_ ? "kdw2: " : "\nkdw2: ") + line + "\n";
  std::fputs(text.c_str(), stderr);
  atLineStart_ = true;
}

void TerminalConsole::writeOut(const char* bytes) {
  if (!outputTerminal_) return;
  std::fputs(bytes, stdout);
  std::fflush(stdout);
}

void TerminalConsole::setCursorType(const CursorType& type) {
  cursor_ = type;
  const bool hidden = type.attribute == -1;
  if (fullScreen_) {
    curs_set(hidden ? 0 : 1);
  } else {
    writeOut(hidden ? kHideCursor : kShowCursor);
    consoleCursorHidden_ = hidden && outputTerminal_;
  }
  updateCrashSequence();
}

void TerminalConsole::setCursorPosition(std::uint16_t row, std::uint16_t column) {
  rememberCursor(row, column);
  refreshPending_ = fullScreen_;
}

void TerminalConsole::updateCrashSequence() {
  std::string bytes;
  if (fullScreen_) {
    const char* reset = terminfoString("sgr0");
    bytes += reset ? reset : "\033[0m";
    if (const char* keypadOff = terminfoString("rmkx")) bytes += keypadOff;
    if (const char* normalScreen = terminfoString("rmcup")) bytes += normalScreen;
    const char* cursorOn = terminfoString("cnorm");
    bytes += cursorOn ? cursorOn : kShowCursor;
  } else if (consoleCursorHidden_) {
    bytes = kShowCursor;
  }
  setCrashRestoreSequence(bytes);
}

// ---- keys --------------------------------------------------------------------------------------

KeyInfo TerminalConsole::readKeyboard() {
  if (!fullScreen_) return readConsoleKey();
  for (;;)
    if (const std::optional<KeyInfo> key = waitScreenKey({})) return *key;
}

void TerminalConsole::rawModeOn() {
  if (rawMode_ || tcgetattr(STDIN_FILENO, &beforeRaw_) != 0) return;
  termios raw = beforeRaw_;
  // Keys one at a time and unechoed; Ctrl+C still raises SIGINT.
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO | IEXTEN));
  raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | ISTRIP));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawMode_ = true;
}

void TerminalConsole::rawModeOff() {
  if (!rawMode_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &beforeRaw_);
  rawMode_ = false;
}

bool TerminalConsole::readByte(int milliseconds, unsigned char* byte, bool* ended) {
  const Ready ready = waitReady(-1, milliseconds);
  if (ready == Ready::InputEnded) *ended = true;
  if (ready != Ready::Input) return false;
  const ssize_t n = read(STDIN_FILENO, byte, 1);
  if (n == 1) return true;
  if (n == 0) *ended = true;
  return false;
}

KeyInfo TerminalConsole::readConsoleKey() {
  // Without a terminal to type on there is nothing to wait for: `kdw2 </dev/null` never hangs.
  if (!inputTerminal_) return kEndOfInput;
  rawModeOn();
  std::string bytes;
  bool ended = false;
  unsigned char byte = 0;
  while (!ended) {
    checkTermination();
    if (readByte(-1, &byte, &ended)) {
      bytes += char(byte);
      break;
    }
  }
  // The rest of an escape sequence is read too, so that none of it reaches the shell.
  while (!ended && !keyComplete(bytes) && bytes.size() < kLongestKey) {
    if (!readByte(kEscapeMilliseconds * 2, &byte, &ended)) break;
    bytes += char(byte);
  }
  rawModeOff();
  return bytes.empty() ? kEndOfInput : decodeSequence(bytes);
}

std::optional<KeyInfo> TerminalConsole::screenKeyWithin(int milliseconds) {
  wtimeout(stdscr, milliseconds);
  wint_t character = 0;
  const int kind = wget_wch(stdscr, &character);
  if (kind == ERR) {
    // A timeout, or the terminal has gone: then Esc, which leads every loop out.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
      return kEndOfInput;
    return std::nullopt;
  }
  if (kind == KEY_CODE_YES) {
    if (character == KEY_RESIZE) {
      // Not a key: the picture is drawn anew, as it was shown, at the new size.
      clearok(curscr, TRUE);
      drawEverything();
      return std::nullopt;
    }
    return decodeKeyCode(int(character));
  }
  return decodeChar(std::uint32_t(character));
}

std::optional<KeyInfo> TerminalConsole::readKeyboardOrWake(const KeyWake& wake) {
  if (!fullScreen_) return readConsoleKey();
  return waitScreenKey(wake);
}

std::optional<KeyInfo> TerminalConsole::waitScreenKey(const KeyWake& wake) {
  flush();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wake.timeoutMs);
  // Bytes the terminal sent: the rest of a character or of a key may take a moment longer.
  bool typed = false;
  for (;;) {
    checkTermination();
    // What ncurses holds already (the rest of a sequence it could not match, a resize its handler
    // saw) answers before the wait; so does what the terminal has sent.
    if (const std::optional<KeyInfo> key = screenKeyWithin(typed ? kEscapeMilliseconds : 0))
      return key;
    int wait = -1;
    if (wake.timeoutMs >= 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      wait = int(std::min<long long>(left, INT_MAX));
    }
    const Ready ready = waitReady(wake.fd, wait);
    if (ready == Ready::Wake || ready == Ready::Timeout) return std::nullopt;
    typed = ready == Ready::Input;
  }
}

bool TerminalConsole::pollKeyboard(KeyInfo* key) {
  if (!fullScreen_) return false;
  // What was shown meanwhile (a search's progress) reaches the terminal with each look.
  flush();
  const std::optional<KeyInfo> typed = screenKeyWithin(0);
  if (typed) *key = *typed;
  return typed.has_value();
}

// ---- the full screen ---------------------------------------------------------------------------

// Keys as the full screen reads them: raw, unechoed, the keypad's sequences decoded.
void setScreenInputModes() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // Ctrl+C, Ctrl+\ and Ctrl+Z keep their signals, so that they end or stop kdw2 as any program.
  if (termios modes; tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_lflag |= ISIG;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }
  // Without it ncurses holds a lone Esc for a whole second.
  set_escdelay(kEscapeMilliseconds);
}

// Key forms that terminfo often does not know, and its own names for Ctrl+PgUp/PgDn.
void bindKeyForms() {
  const auto sequences = boundKeySequences();
  for (std::size_t i = 0; i < sequences.size(); ++i)
    define_key(std::string(sequences[i].bytes).c_str(), boundKeyCode(i));
  if (const char* s = terminfoString("kPRV5")) define_key(s, ctrlPgUpKeyCode());
  if (const char* s = terminfoString("kNXT5")) define_key(s, ctrlPgDnKeyCode());
}

bool TerminalConsole::enterFullScreen() {
  if (fullScreen_) return true;
  if (!inputTerminal_ || !outputTerminal_) {
    complain("standard input and output must be a terminal");
    return false;
  }
  std::fflush(stdout);
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == 0) {
    complain("TERM is not set, so the terminal type is unknown");
    return false;
  }
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    complain(std::string("the terminal type \"") + term + "\" (TERM) is unknown");
    return false;
  }
  set_term(screen_);
  // newterm set ncurses' resize handler; the key wait, which blocks for as long as no key comes,
  // must wake for a resize too, also one that comes just before the wait begins.
  wakeWaitsOnSignal(SIGWINCH);
  if (terminfoString("cup") == nullptr) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    complain(std::string("the terminal type \"") + term + "\" (TERM) cannot place the cursor");
    return false;
  }
  setScreenInputModes();
  bindKeyForms();

  // NO_COLOR set and not empty asks for no colours: drawn as on a terminal that has none, the
  // bars in reverse video, and no colour sequence sent.
  const char* noColor = std::getenv("NO_COLOR");
  const bool colors = has_colors() && (noColor == nullptr || *noColor == 0);
  if (colors) start_color();
  colorMode_ = chooseColorMode(colors, COLORS);
  pairs_ = ColorPairs(colorMode_ == ColorMode::Mono ? 1 : COLOR_PAIRS);
  styles_ = {};
  buildGlyphs();

  fullScreen_ = true;
  curs_set(cursor_.attribute == -1 ? 0 : 1);
  updateCrashSequence();
  std::memcpy(shown_.data(), buffer(), shown_.size());
  drawEverything();
  return true;
}

void TerminalConsole::leaveFullScreen() {
  if (!fullScreen_) return;
  // A terminal without an alternate screen keeps the last picture it was sent.
  flush();
  endwin();
  if (screen_ != nullptr) delscreen(screen_);
  screen_ = nullptr;
  fullScreen_ = false;
  // endwin shows the cursor; the program's record still says whether it should be.
  if (cursor_.attribute == -1) {
    writeOut(kHideCursor);
    consoleCursorHidden_ = outputTerminal_;
  }
  updateCrashSequence();
}

// Whether the locale can write the character, one cell wide.
bool drawable(wchar_t c) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, c, &state) != std::size_t(-1) && wcwidth(c) == 1;
}

void TerminalConsole::buildGlyphs() {
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[std::size_t(b)];
    g = {};
    // Every glyph in a UTF-8 locale; in another, those its character set has.
    const auto c = wchar_t(cp866Glyph(std::uint8_t(b)));
    if (drawable(c)) {
      g.character = c;
      continue;
    }
    const NarrowGlyph narrow = cp866NarrowGlyph(std::uint8_t(b));
    g.character = wchar_t(narrow.ascii);
    // The line-drawing set as ncurses has it for this terminal and locale.
    if (const cchar_t* line = lineDrawing(narrow.line)) {
      wchar_t text[CCHARW_MAX + 1] = {};
      attr_t attributes = A_NORMAL;
      short pair = 0;
      if (getcchar(line, text, &attributes, &pair, nullptr) == OK && text[0] != 0) {
        g.character = text[0];
        g.attributes = attributes & A_ALTCHARSET;
      }
    }
  }
}

const TerminalConsole::CellStyle& TerminalConsole::style(std::uint8_t attribute) {
  CellStyle& s = styles_[attribute];
  if (s.known) return s;
  const TerminalColor color = mapAttribute(attribute, colorMode_);
  s.known = true;
  s.attributes = (color.bold ? A_BOLD : A_NORMAL) | (color.reverse ? A_REVERSE : A_NORMAL);
  if (colorMode_ != ColorMode::Mono) {
    const ColorPairs::Pair pair = pairs_.find(color.foreground, color.background);
    if (pair.fresh) init_pair(short(pair.number), short(color.foreground), short(color.background));
    s.pair = short(pair.number);
  }
  return s;
}

void TerminalConsole::handRun(int row, int column, const std::uint8_t* cells, std::size_t count) {
  // A terminal smaller than the screen shows its top-left part.
  if (row >= LINES || column >= COLS) return;
  count = std::min<std::size_t>(count, std::size_t(COLS - column));
  std::array<cchar_t, kScreenColumns> run;
  count = std::min(count, run.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Runs are mostly of like cells (blanks, a bar): such a cell is the one before it again.
    if (i > 0 && std::memcmp(cells + i * 2, cells + i * 2 - 2, 2) == 0) {
      run[i] = run[i - 1];
      continue;
    }
    const Glyph& glyph = glyphs_[cells[i * 2]];
    const CellStyle& s = style(cells[i * 2 + 1]);
    const wchar_t text[2] = {glyph.character, 0};
    setcchar(&run[i], text, glyph.attributes | s.attributes, s.pair, nullptr);
  }
  // The cursor stays where it is, so the bottom-right corner takes its cell like any other.
  mvwadd_wchnstr(stdscr, row, column, run.data(), int(count));
}

void TerminalConsole::handOver(bool everyCell) {
  const std::size_t first = everyCell ? 0 : shownFirst_;
  const std::size_t last = everyCell ? kCells : shownLast_;
  shownFirst_ = kCells;
  shownLast_ = 0;
  for (std::size_t cell = first; cell < last;) {
    if (!everyCell && handedAsShown(cell)) {
      ++cell;
      continue;
    }
    // A run ends where the cells come to one the terminal has, or to the end of a row.
    const std::size_t rowEnd = std::min(last, (cell / kScreenColumns + 1) * kScreenColumns);
    std::size_t end = cell + 1;
    while (end < rowEnd && (everyCell || !handedAsShown(end))) ++end;
    handRun(int(cell / kScreenColumns), int(cell % kScreenColumns), &shown_[cell * 2], end - cell);
    std::memcpy(&handed_[cell * 2], &shown_[cell * 2], (end - cell) * 2);
    cell = end;
  }
}

void TerminalConsole::drawEverything() {
  handOver(true);
  drawKeyLine();
  placeCursorAndRefresh();
  refreshPending_ = false;
}

void TerminalConsole::drawKeyLine() {
  // Only a row below the picture takes it: on 25 rows or fewer the picture stays whole.
  if (!fullScreen_ || LINES <= kScreenRows) return;
  refreshPending_ = true;
  const std::string_view text = keyLine();
  if (text.empty()) {
    wmove(stdscr, kScreenRows, 0);
    wclrtoeol(stdscr);
    return;
  }
  std::array<std::uint8_t, kRowBytes> cells;
  for (std::size_t i = 0; i < kScreenColumns; ++i) {
    cells[i * 2] = i < text.size() ? std::uint8_t(text[i]) : std::uint8_t(' ');
    cells[i * 2 + 1] = kKeyLineAttribute;
  }
  handRun(kScreenRows, 0, cells.data(), kScreenColumns);
}

void TerminalConsole::placeCursorAndRefresh() {
  const int row = std::min<int>(cursorRow(), std::max(LINES - 1, 0));
  const int column = std::min<int>(cursorColumn(), std::max(COLS - 1, 0));
  wmove(stdscr, row, column);
  wrefresh(stdscr);
}

void TerminalConsole::showBuffer(std::uint16_t offset, std::uint16_t length) {
  if (!fullScreen_) return;
  // Cells whose character or attribute byte lies in the stretch, taken whole.
  const std::size_t first = std::min<std::size_t>(offset / 2, kCells);
  const std::size_t last = std::min<std::size_t>((std::size_t(offset) + length + 1) / 2, kCells);
  if (first >= last) return;
  std::memcpy(&shown_[first * 2], buffer() + first * 2, (last - first) * 2);
  shownFirst_ = std::min(shownFirst_, first);
  shownLast_ = std::max(shownLast_, last);
  refreshPending_ = true;
}

void TerminalConsole::flush() {
  if (!fullScreen_ || !refreshPending_) return;
  handOver(false);
  placeCursorAndRefresh();
  refreshPending_ = false;
}

}  // namespace

std::unique_ptr<Console> makeTerminalConsole() { return std::make_unique<TerminalConsole>(); }

}  // namespace kdw
