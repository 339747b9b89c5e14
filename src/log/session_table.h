// The sessions (calls) of one day, loaded from the day's lines in the log.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "log/keyword_set.h"
#include "log/log_stream.h"

namespace kdw {

enum class SessionKind : std::uint8_t { None, Incoming, Outgoing, Human, Voice, Other };

// The kind's display text: the current text of its bound keyword; empty for None.
const char* kindText(SessionKind kind);

struct SessionRecord {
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
};

// A record's text up to its NUL, or to the field's end when the text fills it to the last byte.
template <std::size_t N>
std::string_view fieldText(const char (&text)[N]) {
  return {text, strnlen(text, N)};
}

// The loaded day's sessions; replaced on every load.
std::vector<SessionRecord>& sessionTable();

// The loader's bookkeeping, held by the session list pane.
struct SessionLoadState {
  std::int32_t loadedCount = 0;  // complete records of the loaded day
  std::uint16_t dayIndex = 0;    // the day's record in the DayTable, or dayCount when none
};

// '0' for all lines, or '1' to '9' for the one modem line whose log lines carry that digit at
// byte 19.
char& lineFilter();

// Loads the sessions of the day whose date text is `date`, keeping only lines
// that pass `filter`. Moves the log stream.
void loadSessions(SessionLoadState& state, const char* date, char filter);

}  // namespace kdw
