// The day index as a plain fgets pass computes it, line by line with the string functions: the
// reference that the indexer's block reading is held to, by the unit tests and the fuzz target.
// Header only, so that the fuzz target can take it without the test library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "log/day_table.h"
#include "log/keyword_set.h"
#include "log/log_line.h"

namespace kdw::test {

// The records of the days in order and the terminator after them.
inline std::vector<DayRecord> referenceDayIndex(std::FILE* stream) {
  std::vector<DayRecord> days;
  if (!stream) return {DayRecord{}};
  std::fseek(stream, 0, SEEK_SET);
  std::clearerr(stream);
  const Keyword words[] = {Keyword::Done, Keyword::Human, Keyword::Voice, Keyword::Other};
  char line[1024];
  while (days.size() < kMaxDays && std::fgets(line, 255, stream)) {
    DayRecord day;
    copyFirstToken(day.date, line);
    if (day.date[std::strspn(day.date, "\r\n")] == '\0') day.date[0] = '\0';
    day.offset = ftello(stream);
    while (std::fgets(line, sizeof line, stream)) {
      if (day.date[0] == '\0' || !std::strstr(line, day.date)) break;
      std::uint32_t found = 0;
      for (const Keyword k : words) found += std::strstr(line, keyword(k)) != nullptr;
      if (found > 0) {
        day.sessionCount += found;
        const char digit = lineDigit(std::string_view(line, std::strlen(line)));
        if (digit) day.lineUsed[std::size_t(digit - '1')] = 1;
      }
      ++day.lineCount;
    }
    days.push_back(day);
  }
  days.push_back(DayRecord{});
  return days;
}

// Whether two records hold the same, field by field.
inline bool sameDay(const DayRecord& a, const DayRecord& b) {
  return a.lineUsed == b.lineUsed && std::strcmp(a.date, b.date) == 0 && a.offset == b.offset &&
         a.lineCount == b.lineCount && a.sessionCount == b.sessionCount;
}

// Whether the day table, up to and with its terminator, holds what `expected` holds.
inline bool tableHolds(const DayTable& table, std::uint32_t days,
                       const std::vector<DayRecord>& expected) {
  if (days + 1 != expected.size() || table.size() < expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!sameDay(table[i], expected[i])) return false;
  }
  return true;
}

}  // namespace kdw::test
