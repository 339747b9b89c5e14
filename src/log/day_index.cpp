// The indexer: one sequential pass over the log that cuts it into days.
#include "log/day_index.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "log/keyword_set.h"
#include "log/log_line.h"
#include "log/log_messages.h"

namespace kdw {
namespace {

constexpr int kLineBufferSize = 1024;
// A day's first line is read with the smaller limit: at most 254 characters and
// the line feed; the rest of a longer line is read as the next line.
constexpr int kFirstLineLimit = 255;

// The words that count a session, in the order they are tested.
constexpr Keyword kSessionKeywords[] = {Keyword::Done, Keyword::Human, Keyword::Voice,
                                        Keyword::Other};

void clearTerminator(DayRecord& record) {
  record.lineUsed = {};
  record.lineCount = 0;
  record.sessionCount = 0;
}

}  // namespace

std::uint32_t buildDayIndex() {
  logMessage("Creating index...");
  DayTable& table = dayTable();
  std::uint32_t days = 0;
  std::FILE* stream = logStream();
  if (stream) {
    char line[kLineBufferSize];
    // Plain substring search as strstr does it, on a line measured once: glibc's generic
    // strstr measures the line again on every call, which made indexing 1.5 times as slow.
    std::string_view words[std::size(kSessionKeywords)];
    for (std::size_t k = 0; k < std::size(kSessionKeywords); ++k) {
      words[k] = keyword(kSessionKeywords[k]);
    }
    // A read error ends reading as the end of the file does, so an earlier one must not linger.
    std::clearerr(stream);
    std::fseek(stream, 0, SEEK_SET);
    while (days < kMaxDays && std::fgets(line, kFirstLineLimit, stream)) {
      DayRecord& day = table[days];
      copyFirstToken(day.date, line);
      day.offset = ftello(stream);
      day.sessionCount = 0;
      day.lineUsed = {};
      const std::string_view date = day.date;
      std::uint32_t lines = 0;
      // The line that lacks the date ends the day and is dropped with it.
      while (std::fgets(line, kLineBufferSize, stream)) {
        // Up to the first NUL, as every reader of the line sees it.
        const std::string_view text(line, std::strlen(line));
        if (text.find(date) == std::string_view::npos) break;
        for (const std::string_view word : words) {
          if (text.find(word) == std::string_view::npos) continue;
          ++day.sessionCount;
          if (const char digit = lineDigit(line)) day.lineUsed[std::size_t(digit - '1')] = 1;
        }
        ++lines;
      }
      day.lineCount = lines;
      ++days;
    }
  }
  clearTerminator(table[days]);
  logMessage("Done \n\r");
  return days;
}

}  // namespace kdw
