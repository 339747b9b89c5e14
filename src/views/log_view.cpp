#include "views/log_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "log/keyword_set.h"
#include "log/log_line.h"
#include "screen/console.h"
#include "screen/termination.h"
#include "views/color_scheme.h"

namespace kdw {
namespace {

// A log line is read up to 1023 bytes, as Down and PgDn skip it.
constexpr int kLineBuffer = 1024;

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

std::size_t LogView::rowBytes() const { return kLineBuffer - 1; }

void LogView::paint() {
  const FileOffset top = text.position();
  char line[kLineBuffer];
  std::string composed;
  for (int i = 0; i <= lastInteriorRow(); ++i) {
    checkTermination();
    const bool read = text.readLine(line, sizeof line);
    if (read) composeLogLine(line, composed);
    paintRow(i, read ? composed.c_str() : nullptr);
  }
  text.seek(top);
  show();
  if (y2 >= y1 + 2) drawScrollBar(x2, y1 + 1, y2 - y1 - 2, top, fileSize, colors().CLogAttr);
}

void LogView::drawScrollBar(Column column, Row firstRow, int span, FileOffset position,
                            FileOffset size, std::uint8_t attribute) {
  // An empty stream keeps the thumb on the first row; a log that grew since the
  // opening keeps it on the last.
  int thumb = 0;
  if (size > 0) thumb = int(std::clamp<FileOffset>(FileOffset(span) * position / size, 0, span));
  const std::uint8_t bar[2] = {kBarCell, attribute};
  for (int i = 0; i <= span; ++i) VioWrtNCell(bar, 1, firstRow + i, column);
  const std::uint8_t thumbCell[2] = {kThumbCell, attribute};
  VioWrtNCell(thumbCell, 1, firstRow + thumb, column);
}

}  // namespace kdw
