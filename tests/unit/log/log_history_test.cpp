// Several files shown as one history: the index, every day's sessions and the day counts over the
// join are those over one plain file that holds the files one after another, with a day and a
// call that a rotation cut in two; a refresh reads on as the newest file grows, and a rotation
// opens the new history.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/log_model.h"
#include "log/log_source.h"
#include "log/session_loader.h"
#include "support/archives.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/random_log.h"
#include "support/reference_index.h"
#include "support/session_text.h"
#include "support/source_reads.h"

namespace kdw::test {
namespace {

const char* extension(Compression format) {
  switch (format) {
    case Compression::Gzip: return ".gz";
    case Compression::Xz: return ".xz";
    case Compression::Zstd: return ".zst";
    case Compression::Bzip2: return ".bz2";
    case Compression::None: break;
  }
  return "";
}

// A call as the mailer writes it, up to its last line before Done.
std::string callOpening(const char* date, const char* time, char digit, bool incoming, int node) {
  const std::string n = std::to_string(node);
  return logLine(date, time, digit,
                 std::string(incoming ? "Incoming call: " : "Outgoing call: ") + "CONNECT 33600") +
         logLine(date, time, digit, "Session with 2:5020/" + n + " (Station " + n + ")") +
         logLine(date, time, digit, "Mailer: Orvex/2 1.10") +
         logLine(date, time, digit, "System: Station " + n + ", Moscow") +
         logLine(date, time, digit, "Flags: XA,CM") +
         logLine(date, time, digit, "Time: 10:00-06:00") +
         logLine(date, time, digit, "RE arc" + n + ".zip 12345 bytes, 3100 CPS 96%") +
         logLine(date, time, digit, "SE out.pkt 400 bytes, 2900 CPS 90%");
}

std::string callDone(const char* date, const char* time, char digit, int node) {
  return logLine(date, time, digit,
                 "Done, 2:5020/" + std::to_string(node) + ", 00:02:03, 1/1, 12345/400");
}

std::string call(const char* date, const char* time, char digit, bool incoming, int node) {
  return callOpening(date, time, digit, incoming, node) + callDone(date, time, digit, node);
}

// Four days over the turn of the century, and the places where a rotation may cut them.
struct History {
  std::string log;
  std::size_t dayCut = 0;       // inside 31/12/99, between two calls
  std::size_t callCut = 0;      // inside a call of 31/12/99, after its Session with line
  std::size_t midnightCut = 0;  // inside a call opened on 01/01/00 that ends on 02/01/00
  std::size_t dayStart = 0;     // at the first line of 03/01/00
};

// `idle` lines pad the first day, so that its file is larger than what an archive's source keeps
// of the bytes it decoded last.
History fourDays(int idle = 0) {
  History h;
  std::string& log = h.log;
  log += logLine("30/12/99", "00:00:01", '1', "Event started");
  for (int i = 0; i < idle; ++i) log += logLine("30/12/99", "01:00:00", '1', "Stat: idle");
  log += call("30/12/99", "09:00:00", '1', true, 1) + call("30/12/99", "11:00:00", '2', false, 2) +
         logLine("30/12/99", "12:00:00", '3', "Human call");
  log += logLine("31/12/99", "00:00:01", '1', "Event started") +
         call("31/12/99", "08:00:00", '1', true, 3);
  h.dayCut = log.size();
  log += callOpening("31/12/99", "18:00:00", '2', false, 4) +
         logLine("31/12/99", "18:01:00", '2', "Carrier lost");
  const std::size_t sessionWith = log.find("Session with 2:5020/4");
  h.callCut = log.find('\n', sessionWith) + 1;
  log += callDone("31/12/99", "18:02:00", '2', 4) +
         logLine("31/12/99", "20:00:00", '3', "Connect VOICE");
  log += logLine("01/01/00", "00:00:01", '1', "Event started") +
         call("01/01/00", "10:00:00", '1', true, 5) +
         logLine("01/01/00", "12:00:00", '3', "Connect OTHER") +
         logLine("01/01/00", "23:59:00", '2', "Incoming call: CONNECT 9600") +
         logLine("01/01/00", "23:59:10", '2', "Session with 2:5020/6 (Night Owl)");
  h.midnightCut = log.size();
  log += logLine("02/01/00", "00:00:30", '2', "RE night.zip 999 bytes, 1200 CPS 80%") +
         callDone("02/01/00", "00:01:00", '2', 6) + call("02/01/00", "10:00:00", '1', false, 7);
  h.dayStart = log.size();
  log += logLine("03/01/00", "00:00:01", '1', "Event started") +
         call("03/01/00", "09:00:00", '1', true, 8) + logLine("03/01/00", "09:30:00", '4', "Stat");
  return h;
}

struct Part {
  std::string name;
  std::string text;
};

class LogHistoryTest : public KdwTest {
 protected:
  // Cuts `log` at `cuts` into files, oldest first, in these formats; the last is the mailer's
  // plain log. Writes the log whole beside them.
  std::vector<Part> writeHistory(const std::string& log, const std::vector<std::size_t>& cuts,
                                 const std::vector<Compression>& formats) {
    std::vector<Part> parts;
    std::size_t from = 0;
    for (std::size_t i = 0; i < formats.size(); ++i) {
      const std::size_t to = i < cuts.size() ? cuts[i] : log.size();
      const std::size_t back = formats.size() - 1 - i;
      const std::string name =
          back == 0 ? "orvex.log" : "orvex.log." + std::to_string(back) + extension(formats[i]);
      parts.push_back({name, log.substr(from, to - from)});
      writeFile(name, compress(formats[i], parts.back().text));
      // Each file last written before the next, as a rotation leaves them.
      std::filesystem::last_write_time(
          name, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(back));
      from = to;
    }
    writeFile("whole.log", log);
    return parts;
  }

  // The newest named first: the files' order comes from their dates.
  static std::vector<std::string> namesNewestFirst(const std::vector<Part>& parts) {
    std::vector<std::string> names;
    for (auto p = parts.rbegin(); p != parts.rend(); ++p) names.push_back(p->name);
    return names;
  }

  // Every day's sessions and counts under each filter, and the whole log's counts, read from the
  // history as from the plain file. The history's table holds one record and reads the others
  // back from the log, as it does past its budget.
  static void expectDaysAsPlain(LogModel& history, LogModel& plain) {
    history.sessions.setBudget(1, SessionTable::kMostHeldBytes);
    for (std::uint32_t d = 0; d < plain.days.count; ++d) {
      for (const char filter : {'0', '1', '2'}) {
        SCOPED_TRACE("day " + std::to_string(d) + " " + plain.days[d].date + " filter " + filter);
        SessionLoadState fromHistory, fromPlain;
        loadSessionsOfDay(history, fromHistory, d, filter);
        loadSessionsOfDay(plain, fromPlain, d, filter);
        EXPECT_EQ(fromHistory.readError, 0);
        ASSERT_EQ(fromHistory.loadedCount, fromPlain.loadedCount);
        std::string want, got;
        for (int i = 0; i <= fromPlain.loadedCount; ++i) {
          want += recordText(plain.sessions[std::size_t(i)]);
          got += recordText(history.sessions[std::size_t(i)]);
        }
        EXPECT_EQ(got, want);
        const DayStats countedHistory = countDay(history, d, filter);
        const DayStats countedPlain = countDay(plain, d, filter);
        EXPECT_EQ(countedHistory.readError, 0);
        EXPECT_EQ(totalsText(countedHistory.totals), totalsText(countedPlain.totals));
        EXPECT_EQ(remotesText(countedHistory.remotes), remotesText(countedPlain.remotes));
      }
    }
    const LogStats all = countLog(history, 0);
    const LogStats allPlain = countLog(plain, 0);
    std::string want, got;
    for (const DayTotals& d : allPlain.days) want += d.date + " " + totalsText(d.totals) + "\n";
    for (const DayTotals& d : all.days) got += d.date + " " + totalsText(d.totals) + "\n";
    EXPECT_EQ(got, want);
    EXPECT_EQ(remotesText(all.remotes), remotesText(allPlain.remotes));
  }

  // Where a byte of the plain log lies: inside a call (between its opening line and the end of
  // its Done line), at the start of a day's record, or elsewhere in a day.
  static std::string placeOf(LogModel& plain, FileOffset at) {
    for (std::uint32_t d = 0; d < plain.days.count; ++d) {
      SessionLoadState state;
      loadSessionsOfDay(plain, state, d, '0');
      for (int i = 0; i < state.loadedCount; ++i) {
        const SessionRecord& r = plain.sessions[std::size_t(i)];
        if (r.startOffset <= at && at < r.endOffset) return "inside a call";
      }
    }
    for (std::uint32_t d = 0; d < plain.days.count; ++d)
      if (plain.days[d].offset == at) return "a day's start";
    return "inside a day";
  }

  // Appends as the mailer does.
  static void append(const std::string& name, const std::string& bytes) {
    appendToFile(name, bytes);
  }
};

TEST_F(LogHistoryTest, IndexSessionsAndCountsOverAJoinAreThoseOverTheConcatenation) {
  const History plainDays = fourDays();
  const History paddedDays = fourDays(30000);
  struct Case {
    const char* what;
    const History& days;
    std::vector<std::size_t> cuts;
    std::vector<Compression> formats;
    std::vector<std::string> joins;  // where each join lies in the log
  };
  const Case cases[] = {
      {"a day cut between calls, a call cut over midnight",
       plainDays,
       {plainDays.dayCut, plainDays.midnightCut},
       {Compression::Gzip, Compression::Bzip2, Compression::None},
       {"inside a day", "inside a call"}},
      {"a call cut inside its day, a file that begins a day; the oldest file larger than what is "
       "kept of it",
       paddedDays,
       {paddedDays.callCut, paddedDays.dayStart},
       {Compression::Gzip, Compression::Xz, Compression::None},
       {"inside a call", "a day's start"}},
      {"a file that ends inside a line and one between CR and LF",
       plainDays,
       {plainDays.dayCut + 30, plainDays.midnightCut - 1},
       {Compression::Zstd, Compression::Bzip2, Compression::None},
       {"inside a day", "inside a call"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Part> parts = writeHistory(c.days.log, c.cuts, c.formats);
    LogModel history, plain;
    ASSERT_TRUE(history.stream.open(namesNewestFirst(parts)));
    ASSERT_TRUE(plain.stream.open("whole.log"));
    EXPECT_EQ(history.stream.names(),
              (std::vector<std::string>{parts[0].name, parts[1].name, parts[2].name}));
    EXPECT_EQ(buildDayIndex(history), 5u);
    EXPECT_EQ(buildDayIndex(plain), 5u);
    EXPECT_EQ(lastPassError(history), 0);
    EXPECT_EQ(tableText(history.days, 5), tableText(referenceDayIndex("whole.log")));
    for (std::size_t j = 0; j < c.cuts.size(); ++j)
      EXPECT_EQ(placeOf(plain, FileOffset(c.cuts[j])), c.joins[j]) << "join " << j;
    expectDaysAsPlain(history, plain);
  }
}

// A random log's clock goes back at times, so its pieces may open in another order than they
// were cut in: the history is held to its files joined in the order it opened them.
TEST_F(LogHistoryTest, RandomLogsCutAnywhereReadAsTheirFilesJoined) {
  const std::vector<Compression> formats[] = {
      {Compression::Gzip, Compression::Bzip2, Compression::None},
      {Compression::Gzip, Compression::Xz, Compression::None},
      {Compression::Bzip2, Compression::Zstd, Compression::None},
  };
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string log = randomLog(seed, 150000);
    std::mt19937 random(seed);
    std::vector<std::size_t> cuts = {random() % log.size(), random() % log.size()};
    std::sort(cuts.begin(), cuts.end());
    const std::vector<Part> parts = writeHistory(log, cuts, formats[seed - 1]);
    LogModel history;
    ASSERT_TRUE(history.stream.open(namesNewestFirst(parts)));
    std::string joined;
    for (const std::string& name : history.stream.names())
      for (const Part& p : parts)
        if (p.name == name) joined += p.text;
    writeFile("joined.log", joined);
    LogModel plain;
    ASSERT_TRUE(plain.stream.open("joined.log"));
    const std::uint32_t days = buildDayIndex(history);
    EXPECT_EQ(buildDayIndex(plain), days);
    EXPECT_EQ(tableText(history.days, days), tableText(referenceDayIndex("joined.log")));
    expectDaysAsPlain(history, plain);
  }
}

TEST_F(LogHistoryTest, ARefreshReadsOnAsTheNewestFileGrows) {
  const History h = fourDays();
  const std::size_t grownTo = h.dayStart + 200;
  const std::vector<Part> parts =
      writeHistory(h.log.substr(0, h.dayCut + 10), {h.dayCut - 500, h.dayCut - 200},
                   {Compression::Gzip, Compression::None, Compression::None});
  LogModel history;
  ASSERT_TRUE(history.stream.open(namesNewestFirst(parts)));
  buildDayIndex(history);
  // A refresh that reads on leaves the first record as it was.
  const DayRecord first = history.days[0];
  history.days[0].lineCount = 12345;
  // Appends that end inside a line, between CR and LF, at a new day, and at the end.
  const std::size_t steps[] = {h.dayCut + 10, h.callCut + 3, h.midnightCut - 1,
                               h.midnightCut, grownTo,       h.log.size()};
  for (std::size_t i = 1; i < std::size(steps); ++i) {
    SCOPED_TRACE("grown to " + std::to_string(steps[i]));
    append("orvex.log", h.log.substr(steps[i - 1], steps[i] - steps[i - 1]));
    writeFile("whole.log", h.log.substr(0, steps[i]));
    const std::uint32_t days = refreshDayIndex(history);
    EXPECT_EQ(lastPassError(history), 0);
    EXPECT_EQ(history.days[0].lineCount, 12345u) << "the history was read again from its start";
    EXPECT_EQ(tableText(history.days, days, 1), tableText(referenceDayIndex("whole.log"), 1));
  }
  LogModel plain;
  ASSERT_TRUE(plain.stream.open("whole.log"));
  buildDayIndex(plain);
  history.days[0] = first;
  expectDaysAsPlain(history, plain);
}

// The newest file written anew in place (the same file, other bytes) is no append: the history
// is read again whole.
TEST_F(LogHistoryTest, ARefreshReadsTheHistoryWholeWhenTheNewestFileWasWrittenAnew) {
  const History h = fourDays();
  const std::string older = h.log.substr(0, h.dayCut);
  const std::string newest = h.log.substr(h.dayCut, h.dayStart - h.dayCut);
  std::string changed = newest;
  const std::size_t voice = changed.find("Connect VOICE");
  ASSERT_NE(voice, std::string::npos);
  changed.replace(voice, 13, "Human call   ");
  const std::pair<const char*, std::string> cases[] = {
      {"shorter", newest.substr(0, newest.size() / 2)},
      {"a line changed before the old end, and longer", changed + h.log.substr(h.dayStart)},
  };
  for (const auto& [what, rewritten] : cases) {
    SCOPED_TRACE(what);
    writeHistory(h.log.substr(0, h.dayStart), {h.dayCut}, {Compression::Gzip, Compression::None});
    LogModel history;
    ASSERT_TRUE(history.stream.open({"orvex.log", "orvex.log.1.gz"}));
    buildDayIndex(history);
    writeFile("orvex.log", rewritten);
    writeFile("whole.log", older + rewritten);
    const std::uint32_t days = refreshDayIndex(history);
    EXPECT_EQ(tableText(history.days, days), tableText(referenceDayIndex("whole.log")));
  }
}

TEST_F(LogHistoryTest, ARotationOpensTheNewHistoryOnceEveryNameIsThere) {
  const History h = fourDays();
  writeHistory(h.log.substr(0, h.dayStart), {h.dayCut, h.midnightCut},
               {Compression::Gzip, Compression::None, Compression::None});
  const std::vector<std::string> names = {"orvex.log.2.gz", "orvex.log.1", "orvex.log"};
  LogModel history;
  ASSERT_TRUE(history.stream.open(names));
  buildDayIndex(history);
  EXPECT_FALSE(history.stream.reopenIfReplaced()) << "nothing was rotated";
  append("orvex.log", logLine("02/01/00", "11:00:00", '1', "Human call"));
  EXPECT_FALSE(history.stream.reopenIfReplaced()) << "an append is no rotation";

  // The rotation: the oldest goes, orvex.log.1 is compressed into its place, the log becomes
  // orvex.log.1 and the mailer begins a new one. Until the compressed file is there, the open
  // history stays.
  const std::string rotated = fileContents("orvex.log.1");
  const std::string newest = fileContents("orvex.log");
  std::filesystem::remove("orvex.log.2.gz");
  std::filesystem::rename("orvex.log", "orvex.log.1");
  const std::string next = h.log.substr(h.dayStart);
  writeFile("orvex.log", next);
  EXPECT_FALSE(history.stream.reopenIfReplaced());
  EXPECT_EQ(history.stream.names(), names);
  writeFile("orvex.log.2.gz", compress(Compression::Gzip, rotated));
  ASSERT_TRUE(history.stream.reopenIfReplaced());
  EXPECT_EQ(history.stream.names(), names);
  const std::string all = rotated + newest + next;
  EXPECT_TRUE(readWhole(*history.stream.source()).bytes == all);
  writeFile("whole.log", all);
  const std::uint32_t days = refreshDayIndex(history);
  EXPECT_EQ(days, 4u);
  EXPECT_EQ(tableText(history.days, days), tableText(referenceDayIndex("whole.log")));
}

}  // namespace
}  // namespace kdw::test
