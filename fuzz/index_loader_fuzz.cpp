// Any bytes as the log: the indexer cuts them into days, and the loader loads
// every indexed day under each of the ten line filters. Both must stay inside
// their tables and the file, and give the same result when run again. The
// index must be that of a plain fgets pass, and a refresh after the bytes came
// in two parts that of a whole pass.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../tests/support/reference_index.h"
#include "../tests/support/reference_loader.h"
#include "fuzz_harness.h"
#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/log_stream.h"
#include "log/session_loader.h"
#include "log/session_table.h"

namespace {

using namespace kdw;
using kdw::fuzz::require;

constexpr char kIndexMessages[] = "Creating index...Done \n\r";

template <std::size_t N>
bool terminated(const char (&field)[N]) {
  return strnlen(field, N) < N;
}

// The most bytes each text of a session holds, in SessionText order.
constexpr std::size_t kTextMost[kSessionTextCount] = {30, 10, 70, 7, 25, 8, 8, 255, 78, 78, 70, 6};

using kdw::test::referenceDayIndex;
using kdw::test::sameDay;

// Whether the table holds the records of `expected`, the terminator included.
bool holds(std::uint32_t days, const std::vector<DayRecord>& expected) {
  if (days + 1 != expected.size()) return false;
  for (std::uint32_t d = 0; d <= days; ++d) {
    if (!sameDay(kdw::fuzz::fuzzLog().days[d], expected[d])) return false;
  }
  return true;
}

// A session's fields as one text, so that a session can be kept past the next load.
std::string fieldsOf(const SessionRecord& r) {
  std::string s = std::to_string(r.carrierLost) + ' ' + std::to_string(r.endOffset) + ' ' +
                  std::to_string(r.startOffset) + ' ' + std::to_string(int(r.kind));
  for (std::size_t t = 0; t < kSessionTextCount; ++t)
    s.append(1, '|').append(r.text(SessionText(t)));
  return s;
}

// Fills the whole table with what no indexing writes, so that every field the
// indexer leaves alone shows up.
void scribbleOverDayTable() {
  for (DayRecord& day : kdw::fuzz::fuzzLog().days) {
    day.lineUsed.fill(0xEE);
    std::memcpy(day.date, "scribble", sizeof day.date);
    day.offset = -12345;
    day.lineCount = 0xDEADBEEF;
    day.sessionCount = 0xDEADBEEF;
  }
}

void checkIndex(std::uint32_t days, FileOffset fileSize) {
  require(days <= kMaxDays, "at most 65,534 days");
  const DayRecord& terminator = kdw::fuzz::fuzzLog().days[days];
  for (std::uint8_t flag : terminator.lineUsed)
    require(flag == 0, "the terminator has no line flag");
  require(terminator.lineCount == 0 && terminator.sessionCount == 0,
          "the terminator counts nothing");

  require(days == 0 || kdw::fuzz::fuzzLog().days[0].offset == 0,
          "the first day starts with the log");
  FileOffset earliestNext = 0;
  for (std::uint32_t d = 0; d < days; ++d) {
    const DayRecord& day = kdw::fuzz::fuzzLog().days[d];
    require(terminated(day.date), "a day's date fits its field");
    require(std::strchr(day.date, ' ') == nullptr, "a day's date is one token");
    require(day.offset >= earliestNext && day.offset <= fileSize,
            "a day starts after the day before, inside the file");
    require(day.lineCount >= 1, "a day holds at least its first line");
    require(day.sessionCount <= 4ull * day.lineCount, "at most four session words a counted line");
    bool anyFlag = false;
    for (std::uint8_t flag : day.lineUsed) {
      require(flag <= 1, "a line flag is 0 or 1");
      anyFlag = anyFlag || flag == 1;
    }
    require(!anyFlag || day.sessionCount > 0, "a line flag comes with a session");
    // Every line read takes at least one byte.
    earliestNext = day.offset + FileOffset(day.lineCount);
  }
}

void checkRecord(const SessionRecord& r, FileOffset fileSize) {
  for (std::size_t t = 0; t < kSessionTextCount; ++t) {
    const std::string_view text = r.text(SessionText(t));
    require(text.size() <= kTextMost[t], "every text fits its field");
    require(text.data()[text.size()] == '\0', "every text is followed by a NUL");
    require(text.find('\0') == std::string_view::npos, "a text ends at its first NUL");
  }
  for (std::string_view text : {r.sessionWith(), r.modemReport(), r.mailerLine(), r.systemLine(),
                                r.flagsLine(), r.timeLine(), r.files(), r.bytes()})
    require(text.find_first_of("\n\r") == std::string_view::npos,
            "texts taken from a line are cut at its line end");
  require(r.date().find(' ') == std::string_view::npos &&
              r.time().find(' ') == std::string_view::npos &&
              r.line().find_first_of(" ,") == std::string_view::npos,
          "date, time and line are single tokens");
  require(r.carrierLost <= 1, "carrierLost is a flag");
  require(r.startOffset >= 0 && r.startOffset <= fileSize && r.endOffset >= 0 &&
              r.endOffset <= fileSize,
          "a session lies inside the file");
  switch (r.kind) {
    case SessionKind::Incoming:
    case SessionKind::Outgoing:
      require(r.startOffset < r.endOffset, "a call ends after the line that opened it");
      require(!r.date().empty(), "a call has the date of its opening line");
      break;
    case SessionKind::Human:
    case SessionKind::Voice:
    case SessionKind::Other:
      require(r.startOffset == r.endOffset, "a one-line session starts where it ends");
      require(!r.date().empty(), "a one-line session has the date of its line");
      break;
    case SessionKind::None:
      require(r.startOffset == 0 && r.date().empty() && r.time().empty() && r.line().empty(),
              "a session that no line opened has no opening line's fields");
      break;
    default: require(false, "a session has one of the five kinds or none");
  }
}

void checkLoad(const SessionLoadState& state, std::uint32_t dayIndex, FileOffset fileSize) {
  const DaySpan& day = state.day;
  require(state.dayIndex == dayIndex, "a load finds the first day of the date");
  require(kdw::fuzz::fuzzLog().sessions.size() >= std::size_t(day.sessionCount) + 10,
          "the table has room for the day's sessions and ten more");
  // Only lines the indexer counted complete records, and after each run the Done line of one
  // call over its end.
  require(state.loadedCount >= 0 &&
              std::uint64_t(state.loadedCount) <= day.sessionCount + day.runs.size(),
          "at most one session a run more than the index counted");
  require(std::size_t(state.loadedCount) <= kdw::fuzz::fuzzLog().sessions.size(),
          "the loaded records are in the table");
  for (std::int32_t i = 0; i < state.loadedCount; ++i)
    checkRecord(kdw::fuzz::fuzzLog().sessions[std::size_t(i)], fileSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzHarness harness;
  require(fuzz::FuzzHarness::writeFile("fuzz.log", data, size), "the log can be written");
  require(kdw::fuzz::fuzzLog().stream.open("fuzz.log"), "the log can be opened");
  // Bytes that begin as an archive are read decoded, which no fgets pass over the file gives:
  // the compressed source's own target takes them.
  if (kdw::fuzz::fuzzLog().stream.compressed()) return 0;
  const FileOffset fileSize = FileOffset(size);

  scribbleOverDayTable();
  const std::uint32_t days = buildDayIndex(kdw::fuzz::fuzzLog());
  kdw::fuzz::fuzzLog().days.count = days;
  require(harness.screen().output() == kIndexMessages, "indexing prints its two messages");
  checkIndex(days, fileSize);

  const std::vector<DayRecord> reference = referenceDayIndex("fuzz.log");
  require(kdw::fuzz::fuzzLog().days.count == days && holds(days, reference),
          "the index is that of an fgets pass");
  require(buildDayIndex(kdw::fuzz::fuzzLog()) == days && holds(days, reference),
          "indexing again gives the same days");

  // The log as the mailer wrote it: a part, indexed, then the rest, taken in by a refresh.
  const std::size_t split = size == 0 ? 0 : data[0] * size / 256;
  require(fuzz::FuzzHarness::writeFile("grown.log", data, split), "the first part can be written");
  require(kdw::fuzz::fuzzLog().stream.open("grown.log"), "the first part can be opened");
  buildDayIndex(kdw::fuzz::fuzzLog());
  std::FILE* mailer = std::fopen("grown.log", "ab");
  // An empty input comes with a null pointer, which fwrite may not be given.
  const bool appended = mailer && (size == split || std::fwrite(data + split, 1, size - split,
                                                                mailer) == size - split);
  require(appended && std::fclose(mailer) == 0, "the rest can be appended");
  require(refreshDayIndex(kdw::fuzz::fuzzLog()) == days && holds(days, reference),
          "a refresh after an append gives the table of a whole pass");
  require(kdw::fuzz::fuzzLog().stream.open("fuzz.log"), "the log can be opened again");

  std::set<std::string> loaded;
  for (std::uint32_t d = 0; d < days; ++d) {
    const std::string date = kdw::fuzz::fuzzLog().days[d].date;
    // A date is loaded from its first record, with its later runs.
    if (!loaded.insert(date).second) continue;
    for (char filter = '0'; filter <= '9'; ++filter) {
      SessionLoadState state;
      loadSessions(kdw::fuzz::fuzzLog(), state, date.c_str(), filter);
      checkLoad(state, d, fileSize);
      if (filter != '0') continue;
      std::vector<std::string> first;
      for (std::size_t i = 0; i <= std::size_t(state.loadedCount); ++i)
        first.push_back(fieldsOf(kdw::fuzz::fuzzLog().sessions[i]));
      // The records and the day's call statistics are those of the plain line-by-line code.
      const std::vector<test::ReferenceSession> expected =
          test::referenceSessions("fuzz.log", date, '0');
      require(expected.size() == std::size_t(state.loadedCount),
              "as many sessions as the plain code");
      SessionStore store;
      for (const test::ReferenceSession& r : expected) store.add(r.fields);
      for (std::size_t i = 0; i < expected.size(); ++i)
        require(fieldsOf(store[i]) == first[i], "the sessions of the plain code");
      const CallTotals counted = countDay(kdw::fuzz::fuzzLog(), d, '0').totals;
      const CallTotals plain = test::referenceTotals(expected);
      require(counted.byKind == plain.byKind && counted.byLine == plain.byLine &&
                  counted.carrierLost == plain.carrierLost &&
                  counted.bytesReceived == plain.bytesReceived &&
                  counted.bytesSent == plain.bytesSent &&
                  counted.filesReceived == plain.filesReceived &&
                  counted.filesSent == plain.filesSent &&
                  counted.onlineSeconds == plain.onlineSeconds &&
                  counted.transfers == plain.transfers && counted.speedSum == plain.speedSum &&
                  counted.efficiencySum == plain.efficiencySum,
              "the day's statistics of the plain code");
      SessionLoadState again;
      loadSessions(kdw::fuzz::fuzzLog(), again, date.c_str(), filter);
      require(again.loadedCount == state.loadedCount, "loading a day again gives as many sessions");
      for (std::size_t i = 0; i < first.size(); ++i)
        require(fieldsOf(kdw::fuzz::fuzzLog().sessions[i]) == first[i],
                "loading a day again gives the same sessions");
      // A table that holds only the first record reads the others back from the log, and
      // must read what a load held, in any order of asking.
      kdw::fuzz::fuzzLog().sessions.setBudget(1, SIZE_MAX);
      SessionLoadState spilled;
      loadSessions(kdw::fuzz::fuzzLog(), spilled, date.c_str(), filter);
      kdw::fuzz::fuzzLog().sessions.setBudget(SessionTable::kMostHeld,
                                              SessionTable::kMostHeldBytes);
      require(spilled.loadedCount == state.loadedCount, "a table read back has as many sessions");
      for (std::size_t i = first.size(); i-- > 0;)
        require(fieldsOf(kdw::fuzz::fuzzLog().sessions[i]) == first[i],
                "a table read back gives the sessions a load held");
    }
  }

  // A nine-character date can be no day's: dates are cut to eight.
  SessionLoadState missing;
  loadSessions(kdw::fuzz::fuzzLog(), missing, "00/00/000", '0');
  require(missing.loadedCount == 0 && missing.dayIndex == days,
          "a date without a day loads nothing");
  return 0;
}
