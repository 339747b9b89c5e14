#include "views/pager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/key_line_scope.h"
#include "screen/termination.h"
#include "views/color_scheme.h"

namespace kdw {
namespace {

// Down and PgDn skip lines of up to 1023 bytes.
constexpr int kSkipLineBuffer = 1024;
constexpr int kPageDownLines = 20;
constexpr std::uint16_t kHomeLinesAbove = 13;
constexpr std::uint16_t kPageUpLines = 40;
// The walk back reads blocks of these sizes.
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kMaxBlock = 64 * 1024;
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
  const KeyLineScope keys(kViewerKeys);
  open(colors().CLogAttr, colors().CLogBarAttr, kFrameDouble);
  text.attach(viewed);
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

}  // namespace kdw
