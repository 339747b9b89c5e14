#include "views/log_view.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "log/keyword_set.h"
#include "log/log_line.h"
#include "screen/console.h"
#include "screen/key_line_scope.h"
#include "views/color_scheme.h"

namespace kdw {
namespace {

// Down and PgDn skip lines of up to 1023 bytes; the painter reads the same.
constexpr int kLineBuffer = 1024;
constexpr int kPageDownLines = 20;
constexpr std::uint16_t kHomeLinesAbove = 13;
constexpr std::uint16_t kPageUpLines = 40;
constexpr char kBlankRow[] =
    "                                                                              ";
static_assert(sizeof kBlankRow - 1 == 78);

constexpr std::uint8_t kBarCell = 186;    // ║
constexpr std::uint8_t kThumbCell = 219;  // █

struct MessageColour {
  Keyword keyword;
  std::uint8_t ColorScheme::*attribute;
};
// The first keyword found in the message decides its colour.
constexpr MessageColour kMessageColours[] = {
    {Keyword::HS, &ColorScheme::CLogHSendedAttr},
    {Keyword::HR, &ColorScheme::CLogHRecivedAttr},
    {Keyword::ZS, &ColorScheme::CLogZSendedAttr},
    {Keyword::ZR, &ColorScheme::CLogZRecivedAttr},
    {Keyword::PassPr, &ColorScheme::CLogPassAttr},
    {Keyword::Done, &ColorScheme::CLogDoneAttr},
    {Keyword::Stat, &ColorScheme::CLogStatAttr},
    {Keyword::CarrierLost, &ColorScheme::CLogLostCarrierAttr},
    {Keyword::REXX, &ColorScheme::CLogREXXAttr},
    {Keyword::CLIP, &ColorScheme::CLogClipAttr},
    {Keyword::Exec, &ColorScheme::CLogClipAttr},
    {Keyword::Event, &ColorScheme::CLogEventAttr},
    {Keyword::ModemRep, &ColorScheme::CLogModemRepAttr},
};

std::uint8_t messageAttribute(const char* line, std::size_t length) {
  const ColorScheme& c = colors();
  // HS may begin on the delimiter byte; the others are looked for in the message.
  const char* fromDelimiter = line + std::min(length, kDelimiterColumn);
  const char* fromMessage = line + std::min(length, kMessageColumn);
  for (const MessageColour& m : kMessageColours) {
    const char* stretch = m.keyword == Keyword::HS ? fromDelimiter : fromMessage;
    if (findKeyword(stretch, m.keyword)) return c.*m.attribute;
  }
  return c.CLogAttr;
}

// The line with an escape in front of each of its five column slices.
void composeLogLine(const char* line, std::string& out) {
  const ColorScheme& c = colors();
  const std::size_t length = std::strlen(line);
  struct Slice {
    std::size_t first, end;
    std::uint8_t attribute;
  };
  const Slice slices[] = {
      {0, 9, c.CLogDateAttr},
      {9, 18, c.CLogTimeAttr},
      {18, kDelimiterColumn, c.CLogAttr},
      {kDelimiterColumn, kMessageColumn, c.CLogDelimiterAttr},
      {kMessageColumn, length, messageAttribute(line, length)},
  };
  out.clear();
  for (const Slice& s : slices) {
    out.push_back(kAttributeEscape);
    out.push_back(char(s.attribute));
    if (s.first < length) out.append(line + s.first, std::min(s.end, length) - s.first);
  }
}

}  // namespace

LogView::LogView(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom)
    : ScreenWindow(left, top, right, bottom) {}

void LogView::view(FileOffset home, std::FILE* viewed) {
  if (!viewed) return;
  const KeyLineScope keys(kViewerKeys);
  open(colors().CLogAttr, colors().CLogBarAttr, kFrameDouble);
  stream = viewed;
  homeOffset = home;
  fseeko(stream, 0, SEEK_END);
  fileSize = std::max<FileOffset>(ftello(stream), 0);
  fseeko(stream, homeOffset, SEEK_SET);
  backLines(kHomeLinesAbove);
  paint();

  char line[kLineBuffer];
  for (;;) {
    const int key = readKey();
    if (key == kKeyEnter || key == kKeyEsc) {
      close();
      return;
    }
    if (key == kPrefixCursorBlock) {
      switch (readKey()) {
        case scan::Home:
          fseeko(stream, homeOffset, SEEK_SET);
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
        case scan::Down: std::fgets(line, sizeof line, stream); break;
        case scan::PgDn:
          for (int i = 0; i < kPageDownLines; ++i) std::fgets(line, sizeof line, stream);
          break;
        case scan::CtrlPgDn: fseeko(stream, 0, SEEK_END); break;
        case scan::CtrlPgUp: fseeko(stream, 0, SEEK_SET); break;
        default: break;
      }
    } else if (key == kPrefixFunction) {
      readKey();
    }
    paint();
  }
}

void LogView::backLines(std::uint16_t count) {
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

void LogView::drawLine(const char* line, std::uint16_t row, std::uint16_t column,
                       std::uint8_t baseAttribute) {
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

void LogView::paintRow(int i, const char* text) {
  const std::uint16_t row = std::uint16_t(y1 + 1 + i);
  const std::uint16_t column = std::uint16_t(x1 + 1);
  moveTo(row, column);
  writeText(kBlankRow, colors().CLogAttr);
  if (text) drawLine(text, row, column, colors().CLogAttr);
}

void LogView::paint() {
  const FileOffset top = ftello(stream);
  char line[kLineBuffer];
  std::string composed;
  for (int i = 0; i <= int(y2) - int(y1) - 2; ++i) {
    const bool read = std::fgets(line, sizeof line, stream) != nullptr;
    if (read) composeLogLine(line, composed);
    paintRow(i, read ? composed.c_str() : nullptr);
  }
  fseeko(stream, top, SEEK_SET);
  show();
  if (y2 >= y1 + 2)
    drawScrollBar(x2, std::uint16_t(y1 + 1), std::uint16_t(y2 - y1 - 2), top, fileSize,
                  colors().CLogAttr);
}

void LogView::drawScrollBar(std::uint16_t column, std::uint16_t firstRow, std::uint16_t span,
                            FileOffset position, FileOffset size, std::uint8_t attribute) {
  // An empty stream keeps the thumb on the first row; a log that grew since the
  // opening keeps it on the last.
  FileOffset thumb = 0;
  if (size > 0) thumb = std::clamp<FileOffset>(FileOffset(span) * position / size, 0, span);
  const std::uint8_t bar[2] = {kBarCell, attribute};
  for (std::uint32_t i = 0; i <= span; ++i)
    VioWrtNCell(bar, 1, std::uint16_t(firstRow + i), column);
  const std::uint8_t thumbCell[2] = {kThumbCell, attribute};
  VioWrtNCell(thumbCell, 1, std::uint16_t(firstRow + thumb), column);
}

}  // namespace kdw
