// The call totals kept with the index: a start that finds them reads only the runs they do not
// settle, and the statistics are those of a whole count of the log as it is now; totals that do
// not hold are passed over without a word.
#include "log/kept_totals.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/index_cache.h"
#include "log/kept_stats.h"
#include "support/archives.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/random_log.h"
#include "support/session_text.h"

namespace kdw::test {
namespace {

// Remote systems by address: the order of the list is not the statistics', their ranking is.
std::string byAddress(std::vector<RemoteTotals> remotes) {
  std::sort(remotes.begin(), remotes.end(),
            [](const RemoteTotals& a, const RemoteTotals& b) { return a.address < b.address; });
  return remotesText(remotes);
}

// Everything the report is made of: each day, the days left out, the remote systems of the
// whole log, and the last day with its own.
std::string statsText(const LogStats& stats, const DayStats& last) {
  std::string s = "left out " + std::to_string(stats.leftOut) + "\n";
  for (const DayTotals& d : stats.days) s += d.date + ' ' + totalsText(d.totals) + '\n';
  s += byAddress(stats.remotes);
  s += "last " + last.date + ' ' + totalsText(last.totals) + '\n' + byAddress(last.remotes);
  return s;
}

class KeptTotalsTest : public KdwTest {
 protected:
  std::string folder() const { return cacheHome() + "/kdw2"; }

  // A whole count of the log as it is now, over a fresh index.
  std::string wholeCount() {
    LogModel fresh;
    EXPECT_TRUE(fresh.stream.open(names_));
    buildDayIndex(fresh);
    const LogStats stats = countLog(fresh, 0);
    if (stats.days.empty()) return "no day";
    return statsText(stats, countDate(fresh, stats.days.back().date, '0'));
  }

  // A start as --stats makes it: the kept index and totals when they are the log's, and then
  // only what is not settled read; else the count in the index pass. `read` is how many runs
  // were read again, -1 for a whole pass.
  std::string start(int* read = nullptr) {
    LogModel model;
    EXPECT_TRUE(model.stream.open(names_));
    TotalsCount count;
    int runs = -1;
    if (loadKeptIndex(model, folder())) {
      refreshDayIndex(model);
      runs = 0;
      count = countTotals(model, [&](std::uint32_t, std::uint32_t all) { runs = int(all); });
    } else {
      PassCount pass(model.days);
      buildDayIndex(model, &pass);
      count = pass.finish(model);
    }
    keepIndex(model, folder());
    if (read) *read = runs;
    records_ = int(model.days.count);
    const LogStats stats = statsOfTotals(model, count);
    if (stats.days.empty()) return "no day";
    return statsText(stats, dateOfTotals(model, count, stats.days.back().date));
  }

  void append(const std::string& bytes) { appendToFile("test.log", bytes); }

  // The log's files, oldest first; the mailer appends to test.log, the newest.
  std::vector<std::string> names_{"test.log"};
  int records_ = 0;  // the index records of the last start

  std::string keptFile() const { return keptIndexFile(folder(), "test.log"); }
};

std::string call(const char* date, const char* time, const char* address, const char* name,
                 const char* bytes) {
  return logLine(date, time, '1', "Incoming call: CONNECT 33600") +
         logLine(date, time, '1', std::string("Session with ") + address + ' ' + name) +
         logLine(date, time, '1', std::string("Done, ") + address + ", 00:01:00, 1/1, " + bytes);
}

TEST_F(KeptTotalsTest, AppendsInStepsCountAsAWholePass) {
  for (std::uint32_t seed = 11; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string log = randomLog(seed, 30000 + 6000 * seed);
    std::mt19937 random(seed);
    std::size_t written = log.size() / 5;
    writeFile("test.log", log.substr(0, written));
    std::filesystem::remove_all(folder());
    EXPECT_EQ(start(), wholeCount());
    // The mailer appends in steps that cut lines and calls anywhere.
    while (written < log.size()) {
      const std::size_t step = std::min(log.size() - written, std::size_t(1 + random() % 7000));
      append(log.substr(written, step));
      written += step;
      int read = -1;
      EXPECT_EQ(start(&read), wholeCount()) << "after " << written << " bytes";
      EXPECT_GE(read, 0) << "the kept totals were not used";
    }
  }
}

// A history keeps its totals too: an archive of its older days before the log the mailer appends
// to, its last call cut in two by the rotation.
TEST_F(KeptTotalsTest, AHistoryCountsOnlyWhatItsNewestFileGained) {
  const std::string log = randomLog(21, 90000);
  const std::size_t done = log.find("Done", log.size() / 3);
  ASSERT_NE(done, std::string::npos);
  const std::size_t cut = log.rfind('\n', done) + 1;
  writeFile("test.log.1.gz", compress(Compression::Gzip, log.substr(0, cut)));
  std::size_t written = log.find('\n', log.size() / 2) + 1;
  writeFile("test.log", log.substr(cut, written - cut));
  names_ = {"test.log", "test.log.1.gz"};
  EXPECT_EQ(start(), wholeCount());
  std::mt19937 random(21);
  while (written < log.size()) {
    const std::size_t step = std::min(log.size() - written, std::size_t(1 + random() % 9000));
    append(log.substr(written, step));
    written += step;
    int read = -1;
    EXPECT_EQ(start(&read), wholeCount()) << "after " << written << " bytes";
    EXPECT_TRUE(read >= 0 && read < records_ / 4)
        << read << " of " << records_ << " runs read again";
  }
}

// A call still open at the end keeps its day open, also once another date has begun; the runs
// settled before are not read again.
TEST_F(KeptTotalsTest, ACallOpenAcrossTheEndIsCountedOnItsDayOnceItEnds) {
  writeFile("test.log", call("20/12/26", "10:00:00", "2:5020/1", "One", "10/20") +
                            logLine("21/12/26", "23:59:00", '1', "Incoming call: CONNECT 33600") +
                            logLine("21/12/26", "23:59:01", '1', "Session with 2:5020/2 Two"));
  int read = 0;
  EXPECT_EQ(start(&read), wholeCount());
  EXPECT_EQ(read, -1);
  // After midnight, a line of another kind: the call is still open.
  append(logLine("22/12/26", "00:00:10", '2', "Stat: ok"));
  EXPECT_EQ(start(&read), wholeCount());
  EXPECT_EQ(read, 2) << "the open call's day and the new one";
  append(logLine("22/12/26", "00:00:20", '1', "Done, 2:5020/2, 00:01:20, 2/0, 500/0"));
  const std::string ended = start(&read);
  EXPECT_EQ(ended, wholeCount());
  EXPECT_EQ(read, 2);
  EXPECT_NE(ended.find("21/12/26 1 0 0 0 0 1 "), std::string::npos) << ended;
  EXPECT_NE(ended.find("2:5020/2|Two|21/12/26 1 500 0 80 0"), std::string::npos) << ended;
  // The call's day is settled now: only the last day is read with the next call.
  append(call("22/12/26", "09:00:00", "2:5020/1", "One", "1/2"));
  EXPECT_EQ(start(&read), wholeCount());
  EXPECT_EQ(read, 1);
  EXPECT_EQ(start(&read), wholeCount());
  EXPECT_EQ(read, 1) << "nothing appended: the last day alone";
}

// The end cut a line short while a call was open: the line read whole may read otherwise
// (here a one-line session's word turns out to be followed by the remote system's name), so the
// call's day is read again once the line is whole.
TEST_F(KeptTotalsTest, ALineCutByTheEndIsReadAgainWhole) {
  writeFile("test.log", logLine("21/12/26", "23:59:00", '1', "Incoming call: CONNECT 33600") +
                            logLine("21/12/26", "23:59:01", '1', "Session with 2:5020/2 Two") +
                            logLine("22/12/26", "00:00:10", '1', "Human call", ""));
  // Once counted in the index pass, once run by run.
  start();
  start();
  append(" System: Renamed\r\n" +
         logLine("22/12/26", "00:00:20", '1', "Done, 2:5020/2, 00:01:00, 1/0, 5/0"));
  int read = 0;
  const std::string whole = start(&read);
  EXPECT_EQ(whole, wholeCount());
  EXPECT_EQ(read, 2);
  EXPECT_NE(whole.find("2:5020/2|Renamed|21/12/26 1 5 0 60 0"), std::string::npos) << whole;
}

// A clock set back brings a settled date back: its runs add up, and a remote system keeps the
// name of its call on the date that stands last among the days, not of the run read last.
TEST_F(KeptTotalsTest, ADateThatComesBackAddsToItsDay) {
  writeFile("test.log", call("20/12/26", "10:00:00", "2:5020/1", "Old", "10/20") +
                            call("21/12/26", "10:00:00", "2:5020/1", "New", "30/40"));
  start();
  append(call("20/12/26", "23:00:00", "2:5020/1", "Back", "50/60") +
         call("20/12/26", "23:10:00", "2:5020/3", "Three", "1/1"));
  int read = 0;
  const std::string back = start(&read);
  EXPECT_EQ(back, wholeCount());
  EXPECT_EQ(read, 2) << "the last run before and the new one";
  EXPECT_NE(back.find("2:5020/1|New|21/12/26 3 90 120 180 0"), std::string::npos) << back;
  EXPECT_NE(back.find("20/12/26 3 0 0 0 0 3 "), std::string::npos) << back;
  append(call("21/12/26", "11:00:00", "2:5020/3", "Later", "2/2"));
  EXPECT_EQ(start(), wholeCount());
}

// The same file rewritten with the same size, or rewritten while the model keeps its totals:
// everything is counted again.
TEST_F(KeptTotalsTest, ALogRewrittenIsCountedAgain) {
  const std::string log = randomLog(21, 40000);
  writeFile("test.log", log);
  start();
  std::string other = log;
  for (std::size_t at = other.size() / 3; at < other.size() / 3 + 3000; ++at)
    if (other[at] >= '0' && other[at] <= '8') ++other[at];
  std::FILE* inPlace = std::fopen("test.log", "r+b");
  ASSERT_NE(inPlace, nullptr);
  std::fwrite(other.data(), 1, other.size(), inPlace);
  std::fclose(inPlace);
  int read = 0;
  EXPECT_EQ(start(&read), wholeCount());
  EXPECT_EQ(read, -1);

  // In one process: counted, then the log replaced in place by another, taken in by a refresh.
  LogModel model;
  ASSERT_TRUE(model.stream.open("test.log"));
  buildDayIndex(model);
  countTotals(model);
  const std::string replaced = randomLog(22, 45000);
  inPlace = std::fopen("test.log", "r+b");
  std::fwrite(replaced.data(), 1, replaced.size(), inPlace);
  std::fclose(inPlace);
  refreshDayIndex(model);
  read = 0;
  const TotalsCount count =
      countTotals(model, [&](std::uint32_t, std::uint32_t all) { read = int(all); });
  EXPECT_EQ(std::uint32_t(read), model.days.count);
  const LogStats stats = statsOfTotals(model, count);
  ASSERT_FALSE(stats.days.empty());
  EXPECT_EQ(statsText(stats, dateOfTotals(model, count, stats.days.back().date)), wholeCount());
}

TEST_F(KeptTotalsTest, TotalsThatDoNotHoldAreCountedAgainWithoutAWord) {
  writeFile("test.log", randomLog(23, 50000));
  start();
  const std::string good = fileContents(keptFile());
  DayTable table;
  std::int64_t mtime = 0;
  std::string section;
  ASSERT_TRUE(readKeptIndex(good, table, &mtime, &section));
  ASSERT_GT(section.size(), 20u);
  KeptTotals totals;
  ASSERT_TRUE(readKeptTotals(section, totals));
  EXPECT_EQ(keptTotalsBytes(totals, table.indexEnd()), section) << "read back, written alike";
  struct Case {
    const char* name;
    std::string section;
  };
  std::string otherVersion = section;
  otherVersion[8] = 2;  // the number after the magic
  const Case cases[] = {
      {"another version", otherVersion},
      {"cut short", section.substr(0, section.size() - 5)},
      {"none", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* out = std::fopen(keptFile().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string bytes = keptIndexBytes(table, mtime, c.section);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    int read = 0;
    EXPECT_EQ(start(&read), wholeCount());
    // The index is still used; the totals, when they are no totals, are counted whole.
    if (!readKeptTotals(c.section, totals)) {
      EXPECT_EQ(std::uint32_t(read), table.count);
    }
  }
}

}  // namespace
}  // namespace kdw::test
