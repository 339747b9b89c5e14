#include "views/pager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "screen/console.h"
#include "screen/termination.h"
#include "views/color_scheme.h"

namespace kdw {
namespace {

// Down and PgDn skip lines of up to 1023 bytes.
constexpr int kSkipLineBuffer = 1024;
constexpr int kPageDownLines = 20;
constexpr std::uint16_t kHomeLinesAbove = 13;
constexpr std::uint16_t kPageUpLines = 40;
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
  open(colors().CLogAttr, colors().CLogBarAttr, kFrameDouble);
  text.attach(viewed);
  homeOffset = home;
  fileSize = std::max<FileOffset>(text.seekEnd(), 0);
  text.seek(homeOffset);
  backLines(kHomeLinesAbove);
  paint();

  for (;;) {
    const int key = readKey();
    if (key == kKeyEnter || key == kKeyEsc) {
      close();
      return;
    }
    if (key == kPrefixCursorBlock)
      cursorBlockKey(readKey());
    else if (key == kPrefixFunction)
      readKey();
    else
      otherKey(key);
    paint();
  }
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
      for (int i = 0; i < kPageDownLines; ++i) {
        checkTermination();
        text.readLine(line, sizeof line);
      }
      break;
    case scan::CtrlPgDn: text.seekEnd(); break;
    case scan::CtrlPgUp: text.seek(0); break;
    default: break;
  }
}

void Pager::backLines(std::uint16_t count) {
  std::FILE* stream = text.stream();
  FileOffset p = ftello(stream);
  int found = 0;
  while (p >= 1 && found <= count) {
    fseeko(stream, p, SEEK_SET);
    if (std::fgetc(stream) == '\n') {
      ++found;
      // The byte before a line feed is the carriage return of its pair.
      p -= 2;
    } else {
      --p;
    }
  }
  if (p < 2) fseeko(stream, 0, SEEK_SET);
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
