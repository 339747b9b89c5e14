// A read error ends each pass over the log as an error, never as the log's end: the index, a
// day's load and a day's count each say so, with what they read before it.
#include <sys/stat.h>
#include <cerrno>
#include <string>

#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "support/archives.h"
#include "support/failing_read.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/random_log.h"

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

// In an archive the bad place lies in the compressed bytes: what was decoded before it stands,
// and the pass says that a read ended it, never that the log ended there.
TEST_F(ReadErrorTest, AReadErrorInsideAnArchiveEndsEachPassAsAnError) {
  // Larger than what an archive's source keeps of the bytes it decoded last, so that a day of
  // its first quarter is decoded again, from a place before the bad one.
  const std::string log = randomLog(5, 1500000);
  for (const Compression format :
       {Compression::Gzip, Compression::Xz, Compression::Zstd, Compression::Bzip2}) {
    SCOPED_TRACE(formatName(format));
    const std::string archive = compress(format, log);
    openLog(archive, std::string("test.log.") + formatName(format));
    const off_t bad = off_t(archive.size() / 10);
    {
      const FailingRead failing(bad);
      buildDayIndex(testLog());
      EXPECT_EQ(lastPassError(testLog()), EIO);
    }
    const std::uint32_t before = testLog().days.count;
    // An archive is read again from its start, and now whole.
    const std::uint32_t whole = refreshDayIndex(testLog());
    EXPECT_EQ(lastPassError(testLog()), 0);
    EXPECT_GT(whole, before);
    EXPECT_EQ(testLog().stream.source()->damage(), "");
    std::uint32_t day = 0;
    while (day + 1 < whole && testLog().days[day].offset < FileOffset(log.size() / 4)) ++day;
    SessionLoadState state;
    loadSessionsOfDay(testLog(), state, day, '0');
    EXPECT_EQ(state.readError, 0);
    const std::int32_t sessions = state.loadedCount;
    const FailingRead failing(bad);
    loadSessionsOfDay(testLog(), state, day, '0');
    EXPECT_EQ(state.readError, EIO);
    EXPECT_LT(state.loadedCount, sessions);
    EXPECT_EQ(countDay(testLog(), day, '0').readError, EIO);
    testLog().stream.close();
  }
}

}  // namespace
}  // namespace kdw::test
