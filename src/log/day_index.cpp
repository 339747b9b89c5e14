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

// Whether the text begins with the prefix; the text's NUL differs from every byte of the
// prefix and so ends the compare. Inline: a library call costs more than these few bytes.
bool startsWith(const char* text, std::string_view prefix) {
  std::size_t i = 0;
  while (i < prefix.size() && text[i] == prefix[i]) ++i;
  return i == prefix.size();
}

// The session words in force, found in one pass over a line: strcspn leaps to the next byte
// that starts a word and only there are the words compared. Four whole-line searches, each
// restarted at every false first byte, made indexing nearly three times a bare read.
class SessionWords {
 public:
  SessionWords() {
    std::size_t n = 0;
    for (std::size_t k = 0; k < kWords; ++k) {
      words_[k] = keyword(kSessionKeywords[k]);
      if (!words_[k].empty() && !std::memchr(starts_, words_[k][0], n)) starts_[n++] = words_[k][0];
    }
  }

  // How many of the words occur in the line, each counted once however often it occurs.
  std::uint32_t countIn(const char* line) const {
    bool found[kWords];
    std::uint32_t count = 0;
    for (std::size_t k = 0; k < kWords; ++k) {
      found[k] = words_[k].empty();  // as a substring search finds it: in every line
      count += found[k];
    }
    for (const char* p = line + std::strcspn(line, starts_); *p != '\0' && count < kWords;
         p += 1 + std::strcspn(p + 1, starts_)) {
      for (std::size_t k = 0; k < kWords; ++k) {
        if (found[k] || !startsWith(p, words_[k])) continue;
        found[k] = true;
        ++count;
      }
    }
    return count;
  }

 private:
  static constexpr std::size_t kWords = std::size(kSessionKeywords);
  std::string_view words_[kWords];
  char starts_[kWords + 1] = {};  // the words' distinct first bytes
};

// A well-formed line begins with its date: one compare there spares the search. A day
// without a date holds no further line: an empty text, found in every line, would make the
// rest of the log one day and hide every day after it.
bool containsDate(const char* line, std::string_view date) {
  return !date.empty() && (startsWith(line, date) || std::strstr(line, date.data()));
}

// A blank line has no date: its line end is no token.
void dropLineEnd(char (&date)[9]) {
  if (date[std::strspn(date, "\r\n")] == '\0') date[0] = '\0';
}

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
    const SessionWords words;
    // A read error ends reading as the end of the file does, so an earlier one must not linger.
    std::clearerr(stream);
    std::fseek(stream, 0, SEEK_SET);
    while (days < kMaxDays && std::fgets(line, kFirstLineLimit, stream)) {
      DayRecord& day = table[days];
      copyFirstToken(day.date, line);
      dropLineEnd(day.date);
      day.offset = ftello(stream);
      day.sessionCount = 0;
      day.lineUsed = {};
      const std::string_view date = day.date;
      std::uint32_t lines = 0;
      // The line that lacks the date ends the day and is dropped with it.
      while (std::fgets(line, kLineBufferSize, stream)) {
        // Up to the first NUL, as every reader of the line sees it.
        if (!containsDate(line, date)) break;
        if (const std::uint32_t found = words.countIn(line)) {
          day.sessionCount += found;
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
