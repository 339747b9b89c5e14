// A read error ends each pass over the log as an error, never as the log's end: the index, a
// day's load and a day's count each say so, with what they read before it.
#include <cerrno>
#include <string>

#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "support/failing_read.h"
#include "support/fixture.h"
#include "support/log_lines.h"

namespace kdw::test {
namespace {

class ReadErrorTest : public KdwTest {};

// A day of 3000 human calls, about 150 KB, then a second day.
std::string twoDays() {
  std::string log;
  for (int n = 0; n < 3000; ++n) log += logLine("01/02/99", '1', "Human call " + std::to_string(n));
  return log + logLine("02/02/99", '1', "Event start") + logLine("02/02/99", '1', "Human call");
}

TEST_F(ReadErrorTest, EachPassSaysThatAReadEndedItAndKeepsWhatItRead) {
  openLog(twoDays());
  {
    const FailingRead failing(80000);
    buildDayIndex(testLog());
    EXPECT_EQ(lastPassError(testLog()), EIO);
    EXPECT_EQ(testLog().days.count, 1u);
    EXPECT_LT(testLog().days[0].lineCount, 3000u);
  }
  // The refresh does not go on from a pass that an error ended: it reads the log whole.
  refreshDayIndex(testLog());
  EXPECT_EQ(lastPassError(testLog()), 0);
  ASSERT_EQ(testLog().days.count, 2u);
  EXPECT_EQ(testLog().days[0].lineCount, 3000u);

  const FailingRead failing(80000);
  SessionLoadState state;
  loadSessionsOfDay(testLog(), state, 0, '0');
  EXPECT_EQ(state.readError, EIO);
  EXPECT_GT(state.loadedCount, 100);
  EXPECT_LT(state.loadedCount, 3000);
  const DayStats day = countDay(testLog(), 0, '0');
  EXPECT_EQ(day.readError, EIO);
  EXPECT_GT(day.totals.sessions(), 100u);
  EXPECT_LT(day.totals.sessions(), 3000u);
  // The second day lies past the bad place too.
  EXPECT_EQ(countDay(testLog(), 1, '0').readError, EIO);
}

TEST_F(ReadErrorTest, PassesThatReadWholeSayNoError) {
  openLog(twoDays());
  buildDayIndex(testLog());
  EXPECT_EQ(lastPassError(testLog()), 0);
  SessionLoadState state;
  loadSessionsOfDay(testLog(), state, 0, '0');
  EXPECT_EQ(state.readError, 0);
  EXPECT_EQ(countDay(testLog(), 0, '0').readError, 0);
}

}  // namespace
}  // namespace kdw::test
