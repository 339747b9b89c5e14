#include "views/pager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/key_line_scope.h"
#include "screen/termination.h"
#include "views/color_scheme.h"

namespace kdw {
namespace {

constexpr char kNotFound[] = "Not found";
constexpr int kProgressWidth = 28;

// Down and PgDn skip lines of up to 1023 bytes.
constexpr int kSkipLineBuffer = 1024;
constexpr int kPageDownLines = 20;
constexpr std::uint16_t kHomeLinesAbove = 13;
constexpr std::uint16_t kPageUpLines = 40;
// The walk back reads blocks of these sizes.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kMaxBlock = std::size_t{64} * 1024;
// The plain paint reads at most 254 bytes a line.
constexpr int kPlainLineBuffer = 256;
constexpr int kPlainLineRead = 255;
constexpr char kBlankRow[] =
    "                                                                              ";
static_assert(sizeof kBlankRow - 1 == 78);

}  // namespace

Pager::Pager(Rect rect) : ScreenWindow(rect) {}

void Pager::view(FileOffset home, std::FILE* viewed) {
  if (!viewed) return;
  text.attach(viewed);
  run(home);
}

void Pager::view(FileOffset home, LogSource* viewed) {
  if (!viewed) return;
  text.attach(*viewed);
  run(home);
}

void Pager::run(FileOffset home) {
  const KeyLineScope keys(kViewerKeys);
  open(colors().CLogAttr, colors().CLogBarAttr, kFrameDouble);
  homeOffset = home;
  fileSize = std::max<FileOffset>(text.seekEnd(), 0);
  text.seek(homeOffset);
  backLines(kHomeLinesAbove);
  paint();
  markReadError();

  for (;;) {
    const int key = readKey();
    readError_.clear();
    clearSearchMarks();
    if (key == kKeyEnter || key == kKeyEsc) {
      close();
      return;
    }
    if (key == kPrefixCursorBlock)
      cursorBlockKey(readKey());
    else if (key == kPrefixFunction)
      readKey();
    else if (!searchKey(key))
      otherKey(key);
    paint();
    markSearch();
    markReadError();
  }
}

void Pager::markReadError() {
  const int error = text.takeError();
  if (error == 0) return;
  const std::string note = std::string("Read error: ") + std::strerror(error);
  readError_.show(y2, x1 + 1, int(note.size()), note);
}

void Pager::cursorBlockKey(int code) {
  char line[kSkipLineBuffer];
  switch (code) {
    case scan::Home:
      text.seek(homeOffset);
      backLines(kHomeLinesAbove);
      horizontalOffset = 0;
      break;
    case scan::Up: backLines(1); break;
    case scan::PgUp: backLines(kPageUpLines); break;
    case scan::Left:
      if (horizontalOffset > 0) --horizontalOffset;
      break;
    case scan::Right:
      if (horizontalOffset < 255) ++horizontalOffset;
      break;
    case scan::Down: text.readLine(line, sizeof line); break;
    case scan::PgDn:
      for (int i = 0; i < kPageDownLines; ++i) text.readLine(line, sizeof line);
      break;
    case scan::CtrlPgDn: text.seekEnd(); break;
    case scan::CtrlPgUp: text.seek(0); break;
    default: break;
  }
}

// Walks back from the position, looking at one byte after another and counting
// line feeds; the byte before a line feed (the carriage return of its pair) is
// passed over unseen, and so is the byte at offset 0. It stops just after the
// (count + 1)-th line feed found, or at offset 0 when that one lies at offset 3
// or before. The bytes come in blocks, the first small (Up looks at few) and
// each next one twice as large, to kMaxBlock.
void Pager::backLines(std::uint16_t count) {
  std::vector<char> block;
  std::size_t blockSize = kFirstBlock;
  FileOffset p = text.position();  // the next byte to look at
  FileOffset lastLineFeed = -1;
  int found = 0;
  while (p >= 1 && found <= count) {
    checkTermination();
    const FileOffset low = std::max<FileOffset>(1, p - FileOffset(blockSize) + 1);
    block.resize(std::size_t(p - low + 1));
    // Bytes past the end (the walk begins at the end, or the text shrank) are no line feeds.
    const std::size_t got = text.readBlock(low, block.data(), block.size());
    // Bytes that cannot be read are not walked over: the view stays where it is.
    if (text.failed()) {
      if (lastLineFeed < 0) return;
      break;
    }
    FileOffset top = std::min<FileOffset>(p, low + FileOffset(got) - 1);
    p = low - 1;
    while (top >= low) {
      const void* hit = memrchr(block.data(), '\n', std::size_t(top - low + 1));
      if (!hit) break;
      lastLineFeed = low + (static_cast<const char*>(hit) - block.data());
      ++found;
      p = lastLineFeed - 2;
      if (found > count) break;
      top = p;
    }
    blockSize = std::min(blockSize * 2, kMaxBlock);
  }
  text.seek(p < 2 ? 0 : lastLineFeed + 1);
}

void Pager::drawLine(const char* line, Row row, Column column, std::uint8_t baseAttribute) {
  std::vector<std::uint8_t> cells;
  cells.reserve(std::strlen(line) * 2 + 2);
  std::uint8_t attribute = baseAttribute;
  for (const char* p = line; *p != '\0'; ++p) {
    if (*p == kAttributeEscape) {
      // An escape as the last byte takes the terminating zero and changes nothing.
      if (*++p == '\0') break;
      attribute = std::uint8_t(*p);
      continue;
    }
    cells.push_back(std::uint8_t(*p));
    cells.push_back(attribute);
  }
  moveTo(row, column);
  const std::size_t count = cells.size() / 2;
  const std::size_t first = std::min<std::size_t>(std::size_t(horizontalOffset), count);
  const std::size_t last = std::min<std::size_t>(count, first + kInteriorWidth);
  if (last > first) writeCells(cells.data() + first * 2, std::uint16_t((last - first) * 2));
}

void Pager::paintRow(int i, const char* line) {
  const Row row = y1 + 1 + i;
  const Column column = x1 + 1;
  moveTo(row, column);
  writeText(kBlankRow, colors().CLogAttr);
  if (line) drawLine(line, row, column, colors().CLogAttr);
}

std::size_t Pager::rowBytes() const { return kPlainLineRead - 1; }

void Pager::paint() {
  const FileOffset top = text.position();
  char line[kPlainLineBuffer];
  bool more = true;
  for (int i = 0; i <= lastInteriorRow(); ++i) {
    checkTermination();
    more = more && text.readLine(line, kPlainLineRead);
    paintRow(i, more ? line : nullptr);
  }
  text.seek(top);
  show();
}

// --- The search keys ---

bool Pager::searchKey(int key) {
  switch (key) {
    case '/':
    case '?': {
      const bool forward = key == '/';
      std::string typed;
      if (!readSearchText(y2, x1 + 1, x2 - x1 - 1, char(key), typed)) return true;
      const bool again = typed.empty();
      if (again && search_.lastText.empty()) return true;
      if (!again) search_.lastText = typed;
      search_.lastForward = forward;
      // A new text is looked for from the top row on; an empty prompt goes on past it.
      runSearch(forward, !again);
      return true;
    }
    case 'n':
    case 'N':
      if (!search_.lastText.empty()) runSearch(search_.lastForward == (key == 'n'), false);
      return true;
    default: return false;
  }
}

void Pager::runSearch(bool forward, bool fromTop) {
  const FileOffset top = text.position();
  const FileOffset size = std::max<FileOffset>(text.seekEnd(), 0);
  FileOffset from = top;
  if (forward && !fromTop) {
    // Past the top row, as the painter reads it.
    std::vector<char> row(rowBytes());
    const std::size_t got = text.readBlock(top, row.data(), row.size());
    const void* feed = std::memchr(row.data(), '\n', got);
    from = top + (feed ? static_cast<const char*>(feed) - row.data() + 1 : FileOffset(got));
  }
  const TextMatch match(search_.lastText);
  SearchWatch watch;
  const auto progress = [&](FileOffset reached) {
    char line[64];
    const auto percent = size > 0 ? int(std::clamp<FileOffset>(reached * 100 / size, 0, 100)) : 0;
    std::snprintf(line, sizeof line, "Searching... %d%%  Esc stops", percent);
    search_.note.show(y2, x1 + 1, kProgressWidth, line);
  };
  TextHit hit;
  const SearchOutcome outcome =
      findInText(text, size, from, forward, match, rowBytes(), watch, progress, hit);
  search_.note.clear();
  if (outcome == SearchOutcome::Found) {
    search_.hit = hit;
    search_.marked = true;
    text.seek(hit.top);
    scrollToHit();
    return;
  }
  search_.notFound = outcome == SearchOutcome::NotFound;
  text.seek(top);
}

void Pager::scrollToHit() {
  std::size_t first = SIZE_MAX, last = 0;
  for (const HitCell& c : hitCells(text, search_.hit, rowBytes(), 0)) {
    if (c.row != 0) continue;
    first = std::min(first, c.cell);
    last = std::max(last, c.cell + 1);
  }
  if (first == SIZE_MAX) return;
  const auto offset = std::size_t(horizontalOffset);
  if (last > offset + kInteriorWidth)
    horizontalOffset = std::int16_t(std::min<std::size_t>(255, last - kInteriorWidth));
  else if (first < offset)
    horizontalOffset = std::int16_t(first);
}

void Pager::markSearch() {
  if (search_.notFound) {
    search_.note.show(y2, x1 + 1, int(sizeof kNotFound - 1), kNotFound);
    return;
  }
  if (!search_.marked || text.position() != search_.hit.top) return;
  std::uint8_t* buffer = nullptr;
  std::uint16_t length = 0;
  VioGetBuf(&buffer, &length);
  const auto scroll = std::size_t(horizontalOffset);
  for (const HitCell& c : hitCells(text, search_.hit, rowBytes(), scroll)) {
    if (c.row > lastInteriorRow() || c.cell < scroll || c.cell >= scroll + kInteriorWidth) continue;
    const int row = y1.value() + 1 + c.row;
    const int column = x1.value() + 1 + int(c.cell - scroll) - c.skipped;
    if (row >= kScreenRows || column < 0 || column >= kScreenColumns) continue;
    std::uint8_t& attribute = buffer[row * kRowBytes + column * 2 + 1];
    attribute = std::uint8_t((attribute << 4) | (attribute >> 4));
    VioShowBuf(std::uint16_t(row * kRowBytes + column * 2), 2);
  }
}

void Pager::clearSearchMarks() {
  search_.marked = false;
  search_.notFound = false;
  search_.note.clear();
}

}  // namespace kdw
