#include "log/session_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kdw {

DaySoFar scanDaySoFar(const LogModel& log, std::uint32_t dayIndex, char filter) {
  DaySoFar day;
  const DayTable& days = log.days;
  if (dayIndex >= days.count || !log.stream.source()) return day;
  DayScan scan(*log.stream.source(), days.span(dayIndex).runs, filter);
  while (scan.next()) {
    day.begun = true;
    day.lastEnd = std::max(day.lastEnd, scan.record().endOffset);
  }
  // A call that opened and has not ended yet has begun too.
  if (scan.record().kind != SessionKind::None) day.begun = true;
  return day;
}

void loadSessions(LogModel& log, SessionLoadState& state, const char* date, char filter) {
  loadSessionsOfDay(log, state, log.days.find(date), filter);
}

void loadSessionsOfDay(LogModel& log, SessionLoadState& state, std::uint32_t index, char filter) {
  state.loadedCount = 0;
  state.readError = 0;
  const DayTable& days = log.days;
  // The count is never above the table's last record, but a stray value must not make the
  // load read past it.
  const std::uint32_t terminator =
      std::min<std::uint32_t>(days.count, std::uint32_t(days.size() - 1));
  if (index > terminator) index = terminator;
  state.dayIndex = std::uint16_t(index);
  state.day = days.span(index);

  SessionTable& table = log.sessions;
  table.beginLoad(std::size_t(std::min<std::uint64_t>(state.day.sessionCount, SIZE_MAX - 10)) + 10,
                  state.day.runs, filter, &log.stream);
  LogSource* source = index == terminator ? nullptr : log.stream.source();
  if (!source) {
    table.endLoad(SessionFields{});
    return;
  }

  DayScan scan(*source, state.day.runs, filter);
  ScanPoint before = scan.point();
  while (scan.next()) {
    table.addCompleted(scan.record(), before);
    before = scan.point();
    ++state.loadedCount;
  }
  table.endLoad(scan.record());
  state.readError = scan.readError();
  // The stream is left where the reading stopped, as a load through it would leave it.
  if (std::FILE* stream = log.stream.get()) fseeko(stream, scan.point().position, SEEK_SET);
}

}  // namespace kdw
