// A session (call) as the day's scan fills it in, and where a scan stands between two sessions:
// what the scan, the table and the statistics share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "log/log_stream.h"

namespace kdw {

enum class SessionKind : std::uint8_t { None, Incoming, Outgoing, Human, Voice, Other };

// One session as the loader fills it in: every text in a field of its full capacity, which
// cuts it where the list, the details pane and the report cut it.
struct SessionFields {
  std::uint8_t carrierLost = 0;  // a "Carrier lost" line came while this was the current record
  FileOffset endOffset = 0;      // just after the line that closed the session
  FileOffset startOffset = 0;    // just after the opening (or one-line) line
  char sessionWith[31]{};
  char length[11]{};
  char modemReport[71]{};
  char files[8]{};
  char bytes[26]{};
  char time[9]{};
  char date[9]{};
  SessionKind kind = SessionKind::None;
  char mailerLine[256]{};
  char systemLine[79]{};
  char flagsLine[79]{};
  char timeLine[71]{};
  char line[7]{};  // the modem line; the list shows its first character
  // The Done line's files or bytes piece was longer than its field, which holds only its start.
  bool filesCut = false;
  bool bytesCut = false;
};

// A record's text up to its NUL, or to the field's end when the text fills it to the last byte.
template <std::size_t N>
std::string_view fieldText(const char (&text)[N]) {
  return {text, strnlen(text, N)};
}

// Where a scan over a day's lines stands between two sessions: all that the loader's state
// machine holds there, the current record being empty.
struct ScanPoint {
  FileOffset position = 0;       // the next line to read
  std::uint32_t run = 0;         // the run of the day that line lies in, or lies after
  std::uint32_t lineNumber = 0;  // of that line among the run's lines; past its end after them
  std::uint8_t open = 0;         // the open-session counter
};
}  // namespace kdw
