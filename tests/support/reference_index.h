// The day index as a plain fgets pass computes it, line by line with the string functions: the
// reference that the indexer's block reading is held to, by the unit tests and the fuzz target.
// Header only, so that the fuzz target can take it without the test library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "log/day_table.h"
#include "log/keyword_set.h"
#include "log/log_line.h"

namespace kdw::test {

// The records of the days of the log file `path`, in order, and the terminator after them.
inline std::vector<DayRecord> referenceDayIndex(const char* path) {
  std::vector<DayRecord> days;
  std::FILE* stream = std::fopen(path, "rb");
  if (!stream) return {DayRecord{}};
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
  std::fclose(stream);
  days.push_back(DayRecord{});
  return days;
}

// Whether two records hold the same, field by field.
inline bool sameDay(const DayRecord& a, const DayRecord& b) {
  return a.lineUsed == b.lineUsed && std::strcmp(a.date, b.date) == 0 && a.offset == b.offset &&
         a.lineCount == b.lineCount && a.sessionCount == b.sessionCount;
}

// A record as one line of text, for a test to compare and to show.
inline std::string dayText(const DayRecord& day) {
  std::string flags;
  for (const std::uint8_t f : day.lineUsed) flags += char('0' + f);
  return std::string(day.date) + " offset " + std::to_string(day.offset) + " lines " +
         std::to_string(day.lineCount) + " sessions " + std::to_string(day.sessionCount) +
         " flags " + flags;
}

// The records of `table` from `first` up to and with the terminator after `days`, as text.
inline std::vector<std::string> tableText(const DayTable& table, std::uint32_t days,
                                          std::uint32_t first = 0) {
  std::vector<std::string> text;
  for (std::uint32_t d = first; d <= days && d < table.size(); ++d)
    text.push_back(dayText(table[d]));
  return text;
}

inline std::vector<std::string> tableText(const std::vector<DayRecord>& records,
                                          std::uint32_t first = 0) {
  std::vector<std::string> text;
  for (std::size_t d = first; d < records.size(); ++d) text.push_back(dayText(records[d]));
  return text;
}

}  // namespace kdw::test
