// The statistics page of F2 on the in-memory console, and the widths of its columns.
#include <cstdio>
#include <string>
#include <vector>

#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/session_loader.h"
#include "log/session_table.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "support/screen_text.h"
#include "support/viewer_picture.h"
#include "views/color_scheme.h"
#include "views/pager.h"
#include "views/stats_text.h"
#include "views/stats_view.h"

namespace kdw::test {
namespace {

// Writes a small mailer log as text, indexes it, opens the statistics page on it and compares the
// drawn rows with values worked out by hand. The console follows a script: snapshots and keys are
// queued first, the view then runs through them, and the pictures are read after it returns.
// Within a test the log model keeps counted totals between pages, so the order of appending,
// refreshing and drawing matters. The formatting tests at the end need neither log nor console and
// hand made-up reports and numbers straight to the text functions.
std::string line(const char* date, const char* time, char digit, const std::string& message) {
  return logLine(date, time, digit, message, "\n");
}

// A call and a human call on the first day, a call on the second. The second day begins with
// two lines: the indexer drops the one that ends the first day, the loader never reads its
// first.
std::string twoDays() {
  const char* a = "01/02/99";
  const char* b = "02/02/99";
  // The Done fields are address, duration, files received/sent and bytes received/sent, so the
  // first call gives 3 and 4 files, 120 and 340 bytes. Alpha has a System line with another name
  // than its session line; Beta has none. The remotes table below depends on that difference.
  return line(a, "00:00:01", '1', "Event start") +
         line(a, "10:00:00", '1', "Incoming call: CONNECT 33600") +
         line(a, "10:00:05", '1', "Session with 2:5020/1 Alpha BBS") +
         line(a, "10:00:05", '1', "System: Alpha Station") +
         line(a, "10:00:10", '1', "RE file1.zip 1000 CPS 95") +
         line(a, "10:01:02", '1', "Done, 2:5020/1, 00:01:02, 3/4, 120/340") +
         line(a, "12:00:00", '3', "Human call") + line(b, "00:00:01", '1', "Event start") +
         line(b, "00:00:02", '1', "Event start") +
         line(b, "11:00:00", '2', "Outgoing call: CONNECT 9600") +
         line(b, "11:00:05", '2', "Session with 2:5020/2 Beta") +
         line(b, "11:00:30", '2', "Done, 2:5020/2, 00:00:30, 0/1, 0/50000");
}

// Puts the value's right edge at cell 36, the day section's column. Label and value together must
// not exceed 36 characters, or the unsigned subtraction wraps to a huge count.
std::string row(const std::string& label, const std::string& value) {
  return padded(label + std::string(36 - label.size() - value.size(), ' ') + value);
}

class StatsPageTest : public KdwTest {
 protected:
  void SetUp() override {
    KdwTest::SetUp();
    openLog(twoDays());
    buildDayIndex(testLog());
    ASSERT_EQ(testLog().days.count, 2u);
  }

  // The page's lines as the pager shows them, paged through with PgDn (20 lines a page).
  std::vector<std::string> pageLines(const char* date, char filter,
                                     std::vector<std::string>* attrs = nullptr) {
    // Sized once and not resized afterwards: the snapshots are queued here but taken while the
    // page runs, so the pictures must stay where they are.
    std::vector<ViewerPicture> pictures(4);
    for (ViewerPicture& p : pictures) {
      snapshotViewer(screen(), p);
      screen().typeKeys({"PgDn"});
    }
    StatsView v;
    v.showStatistics(testLog(), date, filter);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      for (std::size_t i = 0; i < pictures[k].rows.size(); ++i) {
        const std::size_t at = k * 20 + i;
        if (at >= lines.size()) {
          lines.push_back(pictures[k].rows[i]);
          if (attrs) attrs->push_back(pictures[k].rowAttrs[i]);
        }
      }
    }
    return lines;
  }
};

TEST_F(StatsPageTest, EachSectionsRows) {
  std::vector<std::string> rowAttrs;
  const std::vector<std::string> lines = pageLines("02/02/99", '0', &rowAttrs);
  ASSERT_GE(lines.size(), 56u);
  const std::string title = "Calls of 02/02/99, all lines";
  EXPECT_EQ(lines[0], padded(title));
  // The title is 28 characters long, so 28 cells have its colour and the remaining 50 of the 78
  // the normal one.
  EXPECT_EQ(rowAttrs[0], attrs(colors().CLogDoneAttr, int(title.size())) +
                             attrs(colors().CLogAttr, 78 - int(title.size())));
  EXPECT_EQ(lines[1].substr(0, 36), std::string(28, ' ') + "02/02/99");
  EXPECT_EQ(lines[3], row("Outgoing", "1"));
  EXPECT_EQ(lines[7], row("Sessions", "1"));
  EXPECT_EQ(lines[8], row("  on line 2", "1"));
  EXPECT_EQ(lines[14], row("Online time", "0:00:30"));
  EXPECT_EQ(lines[22], padded("2:5020/2               1             0         50000      0:00:30"));
  // The periods: the first day lies within both, its call and its human call on lines 1 and 3.
  EXPECT_EQ(lines[25],
            padded("                         Last 7 days    Last 30 days       Whole log"));
  // Incoming, outgoing and human call each count as a session; the Event start lines do not.
  EXPECT_EQ(lines[31],
            padded("Sessions                           3               3               3"));
  EXPECT_EQ(lines[32],
            padded("  on line 1                        1               1               1"));
  EXPECT_EQ(lines[42],
            padded("Mean speed, cps                 1000            1000            1000"));
  // The history, newest first, each day's bar scaled to the busiest.
  EXPECT_EQ(lines[48],
            padded("02/02/99    0    1    0    0     0     1         0     50000  0:00:30 ")
                    .substr(0, 70) +
                utf8(std::string(8, '\xDB')));
  // An attribute takes two characters a cell: 140 is cell 70, where the bar starts, and 16
  // characters cover its eight cells.
  EXPECT_EQ(rowAttrs[48].substr(140, 16), attrs(colors().CLogHRecivedAttr, 8));
  // The bar follows bytes, not calls or time, in which this day leads. 460 bytes against 50000
  // would be 0.07 of a cell, yet one block is drawn.
  EXPECT_EQ(lines[49], "01/02/99    1    0    1    0     3     4       120       340  0:01:02 " +
                           utf8("\xDB") + std::string(7, ' '));
  EXPECT_EQ(lines[53],
            padded("2:5020/2          Beta                   1         0     50000    0 02/02/99"));
  // The name from the System line has replaced the Alpha BBS of the session line.
  EXPECT_EQ(lines[54],
            padded("2:5020/1          Alpha Station          1       120       340    0 01/02/99"));
}

TEST_F(StatsPageTest, FilterAndADayWithoutSessionsAndTheScreenGivenBack) {
  SessionLoadState state;
  // Fills the session table before the page opens, so that a page which left its own sessions
  // behind would show in the count.
  loadSessions(testLog(), state, "01/02/99", '0');
  const std::size_t sessions = testLog().sessions.size();
  // A copy, because the buffer behind shown() is drawn over while the page is open.
  std::vector<std::uint8_t> before(screen().shown(), screen().shown() + kVideoBufferLength);

  // Line 3 on the first day: only the human call.
  std::vector<std::string> lines = pageLines("01/02/99", '3');
  EXPECT_EQ(lines[0], padded("Calls of 01/02/99, line 3"));
  EXPECT_EQ(lines[4], row("Human", "1"));
  EXPECT_EQ(lines[7], row("Sessions", "1"));
  // The page has read all four PgDn keys; a leftover one would go to the next page opened.
  EXPECT_EQ(screen().keysLeft(), 0u);
  EXPECT_EQ(std::vector<std::uint8_t>(screen().shown(), screen().shown() + kVideoBufferLength),
            before);
  EXPECT_EQ(testLog().sessions.size(), sessions);

  // A day the log does not hold opens with zeros.
  lines = pageLines("25/12/98", '0');
  EXPECT_EQ(lines[7], row("Sessions", "0"));
  EXPECT_EQ(lines[21], padded("No remote system called or was called."));
}

// F2 keeps the totals it counted in the model: after the mailer appended (the end of a call
// left open, and a new day), the page is the page of a fresh start, cell for cell.
TEST_F(StatsPageTest, APageAfterAnAppendIsAFreshStartsPage) {
  const char* c = "03/02/99";
  const std::string log = dir() / "test.log";
  const auto append = [&](const std::string& more) {
    // Closing the file flushes it, so the refresh that follows finds the new bytes on disk.
    std::FILE* mailer = std::fopen(log.c_str(), "ab");
    ASSERT_NE(mailer, nullptr);
    std::fwrite(more.data(), 1, more.size(), mailer);
    std::fclose(mailer);
  };
  // The call of 23:59 has no Done line yet, and the next day has already begun.
  append(line(c, "23:59:00", '2', "Incoming call: CONNECT 33600") +
         line(c, "23:59:05", '2', "Session with 2:5020/2 Beta") +
         line("04/02/99", "00:00:10", '1', "Event start"));
  refreshDayIndex(testLog());
  // The result is dropped on purpose: drawing the page makes the model count and keep totals while
  // the call is still open. Without this the later page would have no old totals to bring up to
  // date.
  pageLines(c, '0');
  append(line("04/02/99", "00:00:30", '2', "RE big.zip 2000 CPS 90") +
         line("04/02/99", "00:01:00", '2', "Done, 2:5020/2, 00:01:00, 1/0, 900000/0") +
         line("04/02/99", "10:00:00", '1', "Human call"));
  refreshDayIndex(testLog());
  std::vector<std::string> keptAttrs, freshAttrs;
  const std::vector<std::string> kept = pageLines(c, '0', &keptAttrs);
  // Clears the kept totals and indexes anew, so the next page is counted from the whole log.
  testLog().totals = KeptTotals{};
  buildDayIndex(testLog());
  const std::vector<std::string> fresh = pageLines(c, '0', &freshAttrs);
  EXPECT_EQ(kept, fresh);
  EXPECT_EQ(keptAttrs, freshAttrs);
  // The call that ended after midnight is on its day, with its bytes.
  EXPECT_EQ(kept[12], row("Bytes received", "900000"));
}

TEST(StatsText, WidestValuesStayInside78Cells) {
  const std::uint64_t most = ~std::uint64_t(0);
  CallTotals t;
  t.byKind.fill(most);
  t.byLine.fill(most);
  t.carrierLost = t.filesReceived = t.filesSent = t.bytesReceived = t.bytesSent = t.onlineSeconds =
      most;
  t.transfers = t.speedSum = t.speeds = t.bestSpeed = t.efficiencySum = t.efficiencies = most;
  RemoteTotals r{
      std::string(40, 'A'), std::string(40, 'N'), most, most, most, most, most, "31/12/99"};
  StatsReport report;
  report.shownDay = DayStats{"31/12/99", t, {r}};
  report.filter = '9';
  report.week = report.month = report.counted = t;
  report.history = {{"30/12/99", t}, {"31/12/99", t}};
  report.remotes = {r, r};
  for (bool colored : {false, true}) {
    const std::string text = statisticsText(report, colored);
    std::size_t cells = 0, lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The escape and the attribute byte after it take no cell. Skipping both also keeps an
      // attribute equal to a line feed from ending the line.
      if (text[i] == kAttributeEscape) {
        ++i;
      } else if (text[i] == '\n') {
        ++lines;
        cells = 0;
      } else {
        EXPECT_LE(++cells, 78u) << "line " << lines << (colored ? ", coloured" : "");
      }
    }
    // Guards the width check, which an empty text would pass.
    EXPECT_GT(lines, 50u);
  }

  // A number that fits keeps its digits; otherwise it is divided by 1024 until it does: 123456 /
  // 1024 is 120.6, shown as 121K. The decimal goes when there is no room: 1500000 is 1.4MiB in six
  // cells, but 1MiB in five.
  const struct {
    std::uint64_t value;
    std::size_t width;
    // Chooses a suffix such as MiB over the single letter.
    bool bytes;
    const char* text;
  } numbers[] = {
      {1023, 4, false, "1023"},     {123456, 4, false, "121K"},   {1536, 9, true, "     1536"},
      {1500000, 5, true, " 1MiB"},  {most, 9, true, "  16.0EiB"}, {most, 4, false, " 16E"},
      {1048576, 6, true, "1.0MiB"}, {0, 4, false, "   0"},
  };
  for (const auto& n : numbers) EXPECT_EQ(fitted(n.value, n.width, n.bytes), n.text) << n.value;
  EXPECT_EQ(fittedDuration(3661, 8), " 1:01:01");
  // As hours this would be 2400:00:00, ten cells, so days and hours are shown instead.
  EXPECT_EQ(fittedDuration(100 * 86400, 8), "100d 00h");
  EXPECT_EQ(fittedDuration(most, 8).size(), 8u);
}

TEST(StatsText, CsvRowsOldestFirst) {
  DayTotals a{"01/02/99", {}};
  a.totals.byKind = {2, 1, 1, 1, 1};
  a.totals.carrierLost = 1;
  a.totals.transfers = 3;
  // 3500 over 3 speeds is 1166.67, which the file gives as 1166, cut and not rounded.
  a.totals.speedSum = 3500;
  a.totals.speeds = 3;
  StatsReport report;
  // A text that is no date passes through unchanged, in quotes because of its comma. With no
  // speeds counted the mean is 0, not a division by zero.
  report.history = {a, DayTotals{"x,y", {}}};
  EXPECT_EQ(statisticsCsv(report),
            "date,incoming,outgoing,human,voice,other,carrier_lost,files_received,files_sent,"
            "bytes_received,bytes_sent,online_seconds,transfers,mean_cps\n"
            "1999-02-01,2,1,1,1,1,1,0,0,0,0,0,3,1166\n"
            "\"x,y\",0,0,0,0,0,0,0,0,0,0,0,0,0\n");
}

}  // namespace
}  // namespace kdw::test
