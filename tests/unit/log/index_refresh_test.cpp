// The refresh of the index after the log changed: when the log only grew, the same DayTable as
// a whole pass, with only the appended bytes read; otherwise a whole pass.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "log/day_index.h"
#include "log/log_stream.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/random_log.h"
#include "support/reference_index.h"

namespace kdw::test {
namespace {

constexpr char kMessages[] = "Creating index...Done \n\r";

// Three days of calls, the second and third starting at midnight, each with `idle` more lines.
std::string threeDays(int idle = 0) {
  std::string log;
  for (const char* date : {"01/02/99", "02/02/99", "03/02/99"}) {
    log += logLine(date, "00:00:01", '1', "Event started");
    for (int i = 0; i < idle; ++i) log += logLine(date, "01:00:00", '1', "Stat: idle");
    log += logLine(date, "10:00:00", '2', "Incoming call: CONNECT 300") +
           logLine(date, "10:00:05", '2', "Done, 2:5020/1, 00:00:05, 0/0, 0/0") +
           logLine(date, "11:00:00", '3', "Human call") +
           logLine(date, "23:59:59", '1', "Connect VOICE");
  }
  return log;
}

class IndexRefreshTest : public KdwTest {
 protected:
  void append(const std::string& bytes) { appendToFile("test.log", bytes); }
  // The records from `first` on are those of a whole pass over the log file as it is now.
  void expectAsWholePass(std::uint32_t days, std::uint32_t first = 0,
                         const char* name = "test.log") {
    EXPECT_EQ(testLog().days.count, days);
    EXPECT_EQ(tableText(testLog().days, days, first), tableText(referenceDayIndex(name), first));
  }
  // Marks record 0, which a refresh of an appended log does not read again.
  void markFirstDay() { testLog().days[0].lineCount = 12345; }
  bool firstDayMarked() { return testLog().days[0].lineCount == 12345; }
};

TEST_F(IndexRefreshTest, ALogGrownInStepsGivesTheTableOfAWholePass) {
  // Appends that end inside a line, between CR and LF, inside a date, at midnight.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> logs;
  const std::string days = threeDays();
  std::vector<std::size_t> cuts;
  for (std::size_t at = days.find('\r'); at != std::string::npos; at = days.find('\r', at + 1)) {
    cuts.push_back(at + 1);                         // between CR and LF
    cuts.push_back(std::min(at + 5, days.size()));  // inside the next date
    cuts.push_back(std::min(at + 30, days.size()));
  }
  logs.push_back({days, cuts});
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    const std::string log = randomLog(seed, 60000 + 30000 * seed);
    std::mt19937 random(seed);
    std::vector<std::size_t> at;
    for (int i = 0; i < 25; ++i) at.push_back(random() % log.size());
    logs.push_back({log, at});
  }
  for (auto& [log, at] : logs) {
    SCOPED_TRACE(log.substr(0, 40));
    std::sort(at.begin(), at.end());
    at.push_back(log.size());
    openLog(log.substr(0, at.front()));
    buildDayIndex(testLog());
    for (std::size_t i = 1; i < at.size(); ++i) {
      SCOPED_TRACE("grown to " + std::to_string(at[i]));
      append(log.substr(at[i - 1], at[i] - at[i - 1]));
      const std::string before = screen().output();
      const std::uint32_t days = refreshDayIndex(testLog());
      EXPECT_EQ(screen().output(), before + kMessages);
      expectAsWholePass(days);
    }
    testLog().stream.close();
  }
}

TEST_F(IndexRefreshTest, OnlyWhatWasAppendedIsRead) {
  const std::string days = threeDays();
  openLog(days);
  buildDayIndex(testLog());
  markFirstDay();
  EXPECT_EQ(refreshDayIndex(testLog()), 3u);  // nothing new
  EXPECT_TRUE(firstDayMarked());
  // The last day goes on, and a fourth begins.
  append(logLine("03/02/99", "23:59:59", '4', "Connect OTHER") +
         logLine("04/02/99", "00:00:01", '1', "Event") +
         logLine("04/02/99", "00:00:02", '5', "Human call") +
         logLine("04/02/99", "00:00:03", '6', "Connect VOICE"));
  EXPECT_EQ(refreshDayIndex(testLog()), 4u);
  EXPECT_TRUE(firstDayMarked());
  expectAsWholePass(4, 1);
  EXPECT_EQ(testLog().days[2].sessionCount, 4u);
  EXPECT_EQ(testLog().days[3].sessionCount, 2u);
}

TEST_F(IndexRefreshTest, ALogCutRewrittenOrReplacedIsReadWhole) {
  // Long enough that the first and the last bytes a refresh compares lie apart.
  const std::string days = threeDays(100);
  enum class Change { Shorter, ShorterThenLonger, ChangedBeforeTheEnd, ChangedAtTheStart, Other };
  const std::pair<const char*, Change> cases[] = {
      {"shorter", Change::Shorter},
      {"shorter, then grown past the old end", Change::ShorterThenLonger},
      {"a byte changed before the old end", Change::ChangedBeforeTheEnd},
      {"a byte changed at the start", Change::ChangedAtTheStart},
      {"another file", Change::Other},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    openLog(days);
    buildDayIndex(testLog());
    markFirstDay();
    std::string changed = days;
    switch (change) {
      case Change::Shorter: ASSERT_EQ(truncate("test.log", off_t(days.size() - 60)), 0); break;
      case Change::ShorterThenLonger:
        ASSERT_EQ(truncate("test.log", off_t(days.size() / 2)), 0);
        append(logLine("05/02/99", '1', "Event") + days);
        break;
      case Change::ChangedBeforeTheEnd:
        changed[changed.size() - 30] = 'X';
        writeFile("test.log", changed + logLine("03/02/99", '1', "Human call"));
        break;
      case Change::ChangedAtTheStart:
        changed[1] = '9';
        writeFile("test.log", changed);
        break;
      case Change::Other:
        testLog().stream.close();
        openLog(days + logLine("03/02/99", '2', "Done,"), "other.log");
        break;
    }
    const std::uint32_t count = refreshDayIndex(testLog());
    EXPECT_FALSE(firstDayMarked());
    expectAsWholePass(count, 0, change == Change::Other ? "other.log" : "test.log");
    testLog().stream.close();
  }
}

}  // namespace
}  // namespace kdw::test
