// The day index as a plain fgets pass computes it, line by line with the string functions: the
// reference that the indexer's block reading is held to, by the unit tests and the fuzz target.
// Header only, so that the fuzz target can take it without the test library.
//
// The rule: every line of the log belongs to one day. The log's first line begins a day; a
// later line begins one when its first token has the form dd/mm/yy and differs from the date
// of the day in progress. A line without such a date (an empty line, a line of another form,
// the rest of a line longer than a read) belongs to the day in progress.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "log/day_table.h"
#include "log/keyword_set.h"
#include "log/log_line.h"

namespace kdw::test {

// One line of the log as fgets(buffer, 1024) reads it, with the date that makes its day.
struct ReferenceLine {
  std::string bytes;  // as read, NUL bytes and line end included
  std::string text;   // up to the first NUL, as strlen sees it
  FileOffset offset;  // where it starts
  std::string day;    // the date of the day it belongs to
  bool beginsDay;     // it begins a record of its own
};

// The first blank-delimited token of a line, as strtok(line, " ") gives it.
inline std::string referenceToken(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find(' ', start) - start);
}

inline bool referenceIsDate(const std::string& t) {
  if (t.size() != 8) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    const bool slash = i == 2 || i == 5;
    if (slash ? t[i] != '/' : !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  }
  return true;
}

// Every line of the log at `path`, each with its day.
inline std::vector<ReferenceLine> referenceLines(const char* path) {
  std::vector<ReferenceLine> lines;
  std::FILE* stream = std::fopen(path, "rb");
  if (!stream) return lines;
  char buffer[1024];
  bool continues = false;
  std::string day;
  for (FileOffset at = 0; std::fgets(buffer, sizeof buffer, stream); at = ftello(stream)) {
    ReferenceLine line;
    line.offset = at;
    line.bytes.assign(buffer, std::size_t(ftello(stream) - at));
    line.text = buffer;
    const std::string token = referenceToken(line.text);
    if (lines.empty()) {
      // The first line names its day by its first token, cut to the field, whatever it is;
      // a token of only line-end bytes names none.
      day = token.substr(0, 8);
      if (day.find_first_not_of("\r\n") == std::string::npos) day.clear();
      line.beginsDay = true;
    } else {
      line.beginsDay = !continues && referenceIsDate(token) && token != day;
      if (line.beginsDay) day = token;
    }
    line.day = day;
    continues = line.bytes.back() != '\n';
    lines.push_back(line);
  }
  std::fclose(stream);
  return lines;
}

// The records of the days of the log file `path`, in order, and the terminator after them.
inline std::vector<DayRecord> referenceDayIndex(const char* path) {
  std::vector<DayRecord> days;
  const Keyword words[] = {Keyword::Done, Keyword::Human, Keyword::Voice, Keyword::Other};
  for (const ReferenceLine& line : referenceLines(path)) {
    if (line.beginsDay) {
      if (days.size() == kMaxDays) break;
      DayRecord day;
      std::memcpy(day.date, line.day.data(), line.day.size());
      day.offset = line.offset;
      days.push_back(day);
    }
    DayRecord& day = days.back();
    std::uint32_t found = 0;
    for (const Keyword k : words) found += std::strstr(line.text.c_str(), keyword(k)) != nullptr;
    if (found > 0) {
      day.sessionCount += found;
      const char digit = lineDigit(line.text);
      if (digit) day.lineUsed[std::size_t(digit - '1')] = 1;
    }
    ++day.lineCount;
  }
  std::map<std::string, std::size_t> last;
  for (std::size_t d = 0; d < days.size(); ++d) {
    const auto [at, added] = last.emplace(days[d].date, d);
    days[d].laterRun = !added;
    if (!added) {
      days[at->second].nextRun = std::uint32_t(d);
      at->second = d;
    }
  }
  days.push_back(DayRecord{});
  return days;
}

// Whether two records hold the same, field by field.
inline bool sameDay(const DayRecord& a, const DayRecord& b) {
  return a.lineUsed == b.lineUsed && std::strcmp(a.date, b.date) == 0 && a.offset == b.offset &&
         a.lineCount == b.lineCount && a.sessionCount == b.sessionCount && a.nextRun == b.nextRun &&
         a.laterRun == b.laterRun;
}

// A record as one line of text, for a test to compare and to show.
inline std::string dayText(const DayRecord& day) {
  std::string flags;
  for (const std::uint8_t f : day.lineUsed) flags += char('0' + f);
  std::string text = std::string(day.date) + " offset " + std::to_string(day.offset) + " lines " +
                     std::to_string(day.lineCount) + " sessions " +
                     std::to_string(day.sessionCount) + " flags " + flags;
  if (day.nextRun) text += " next " + std::to_string(day.nextRun);
  if (day.laterRun) text += " later";
  return text;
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
