// The process-wide state of the log model.
#include "log/day_index.h"
#include "log/session_table.h"

namespace kdw {

// Made at the first call, so initialisation order does not matter.
DayTable& dayTable() {
  static DayTable table;
  return table;
}

// Refers into the table itself: assigning through it changes the table's count.
std::uint32_t& dayCount() { return dayTable().count; }

SessionTable& sessionTable() {
  static SessionTable table;
  return table;
}

// Starts as the character '0', not a zero byte; callers share and may assign it.
char& lineFilter() {
  static char filter = '0';
  return filter;
}

const char* kindText(SessionKind kind) {
  switch (kind) {
    case SessionKind::Incoming: return keyword(Keyword::Incoming);
    case SessionKind::Outgoing: return keyword(Keyword::Outgoing);
    case SessionKind::Human: return keyword(Keyword::Human);
    case SessionKind::Voice: return keyword(Keyword::Voice);
    case SessionKind::Other: return keyword(Keyword::Other);
    // None, like a value outside the enumeration, gives the empty string.
    case SessionKind::None: break;
  }
  return "";
}

}  // namespace kdw
