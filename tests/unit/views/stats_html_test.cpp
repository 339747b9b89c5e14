// The HTML page of --stats: its tables read back hold the log's figures and the CSV's, and its
// charts step by days, weeks or months as the log's span asks.
#include <cstdint>
#include <string>
#include <vector>

#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/day_table.h"
#include "log/stats_report.h"
#include "support/fixture.h"
#include "support/log_lines.h"
#include "views/stats_chart.h"
#include "views/stats_html.h"
#include "views/stats_text.h"

namespace kdw::test {
namespace {

std::string line(const char* date, const char* time, char digit, const std::string& message) {
  return logLine(date, time, digit, message, "\n");
}

std::string unescaped(std::string text) {
  static const std::pair<const char*, const char*> kReferences[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [reference, character] : kReferences)
    for (std::size_t at; (at = text.find(reference)) != std::string::npos;)
      text.replace(at, std::string_view(reference).size(), character);
  return text;
}

// What stands between each tag that starts with `open` and the next `close` after it.
std::vector<std::string> pieces(const std::string& text, const std::string& open,
                                const std::string& close) {
  std::vector<std::string> out;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    const std::size_t start = text.find('>', at) + 1;
    at = text.find(close, start);
    out.push_back(text.substr(start, at - start));
  }
  return out;
}

// The rows of the table `id` after its head row, each as its cells' text joined by commas (a
// cell's text holds no markup: the page escapes it).
std::vector<std::string> tableRows(const std::string& page, const std::string& id) {
  const std::size_t start = page.find("<table id=\"" + id + "\">");
  if (start == std::string::npos) return {"no table " + id};
  const std::string table = page.substr(start, page.find("</table>", start) - start);
  std::vector<std::string> rows;
  for (const std::string& cells : pieces(table.substr(table.find("<tbody>")), "<tr", "</tr>")) {
    std::string row;
    for (const std::string& cell : pieces(cells, "<t", "</t"))
      row += (row.empty() ? "" : ",") + unescaped(cell);
    rows.push_back(row);
  }
  return rows;
}

// The row whose first cell is `label`.
std::string rowOf(const std::vector<std::string>& rows, const std::string& label) {
  for (const std::string& row : rows)
    if (row.starts_with(label + ",")) return row;
  return "no row " + label;
}

std::vector<std::string> csvRows(const std::string& csv) {
  std::vector<std::string> rows;
  for (std::size_t at = csv.find('\n') + 1; at < csv.size(); at = csv.find('\n', at) + 1)
    rows.push_back(csv.substr(at, csv.find('\n', at) - at));
  return rows;
}

class StatsHtmlTest : public KdwTest {
 protected:
  // The report of the whole log with its last day first, as --stats makes it.
  StatsReport report(const std::string& log) {
    openLog(log);
    buildDayIndex(testLog());
    LogStats stats = countLog(testLog(), 0);
    DayStats last = countDate(testLog(), stats.days.back().date, '0');
    return makeStatsReport(std::move(stats), std::move(last), '0');
  }
};

TEST_F(StatsHtmlTest, TablesReadBackHoldTheLogsFiguresAndTheCsvs) {
  const char* a = "01/02/99";
  const char* b = "02/02/99";
  const StatsReport r = report(line(a, "10:00:00", '1', "Incoming call: CONNECT 33600") +
                               line(a, "10:00:05", '1', "Session with 2:5020/1 Alpha BBS") +
                               line(a, "10:00:05", '1', "System: Alpha & <Station>") +
                               line(a, "10:00:10", '1', "RE file1.zip 1000 CPS 95") +
                               line(a, "10:01:02", '1', "Done, 2:5020/1, 00:01:02, 3/4, 120/340") +
                               line(a, "12:00:00", '3', "Human call") +
                               line(b, "11:00:00", '2', "Outgoing call: CONNECT 9600") +
                               line(b, "11:00:05", '2', "Session with 2:5020/2 Beta") +
                               line(b, "11:00:30", '2', "Done, 2:5020/2, 00:00:30, 0/1, 0/50000"));
  bool clamped = true;
  const std::string page = statisticsHtml(r, "orvex.log", &clamped);
  EXPECT_FALSE(clamped);

  const std::vector<std::string> history = tableRows(page, "history");
  EXPECT_EQ(history, (std::vector<std::string>{"1999-02-02,0,1,0,0,0,0,0,1,0,50000,30,0,0",
                                               "1999-02-01,1,0,1,0,0,0,3,4,120,340,62,1,1000"}));
  std::vector<std::string> csv = csvRows(statisticsCsv(r));
  EXPECT_EQ(std::vector<std::string>(csv.rbegin(), csv.rend()), history);

  // The totals as the text lists them: a modem line's row where a column has it.
  const std::vector<std::string> periods = tableRows(page, "periods");
  EXPECT_EQ(periods.size(), 19u);
  EXPECT_EQ(periods[0], "Incoming,1,1,1");
  EXPECT_EQ(periods[5], "Sessions,3,3,3");
  EXPECT_EQ(periods[8], "on line 3,1,1,1");
  EXPECT_EQ(rowOf(periods, "Bytes sent"), "Bytes sent,50340,50340,50340");
  EXPECT_EQ(rowOf(periods, "Online time"), "Online time,0:01:32,0:01:32,0:01:32");
  EXPECT_EQ(rowOf(periods, "Mean efficiency"), "Mean efficiency, %,95,95,95");
  const std::vector<std::string> day = tableRows(page, "day");
  EXPECT_EQ(day[1], "Outgoing,1");
  EXPECT_EQ(rowOf(day, "on line 1"), "no row on line 1");
  EXPECT_EQ(rowOf(day, "Mean speed"), "Mean speed, cps,-");
  EXPECT_EQ(tableRows(page, "day-remotes"),
            (std::vector<std::string>{"2:5020/2,1,0,50000,0:00:30"}));
  EXPECT_EQ(tableRows(page, "remotes"),
            (std::vector<std::string>{"2:5020/2,Beta,1,0,50000,0,1999-02-02",
                                      "2:5020/1,Alpha & <Station>,1,120,340,0,1999-02-01"}));
  EXPECT_NE(page.find("<title>Calls of orvex.log, from 1999-02-01 to 1999-02-02</title>"),
            std::string::npos);
}

TEST_F(StatsHtmlTest, AFigureAboveTheLargestSignedNumberIsWrittenAsTheCsvWritesIt) {
  const char* a = "01/03/99";
  const StatsReport r =
      report(line(a, "10:00:00", '1', "Incoming call: CONNECT 33600") +
             line(a, "10:00:05", '1', "Done, 2:5020/1, 00:00:05, 0/0, 9223372036854775807/0") +
             line(a, "11:00:00", '1', "Incoming call: CONNECT 33600") +
             line(a, "11:00:05", '1', "Done, 2:5020/1, 00:00:05, 0/0, 1000/0"));
  bool clamped = false;
  const std::string page = statisticsHtml(r, "odd.log", &clamped);
  EXPECT_TRUE(clamped);
  EXPECT_EQ(tableRows(page, "history"), csvRows(statisticsCsv(r)));
  EXPECT_EQ(rowOf(tableRows(page, "periods"), "Bytes received"),
            "Bytes received,9223372036854775807,9223372036854775807,9223372036854775807");
  EXPECT_EQ(page.find("9223372036854776807"), std::string::npos);
}

// Days of one call each, `count` of them from `first` (a dd/mm/yy date), `step` days apart.
std::vector<DayTotals> days(const char* first, int count, int step = 1) {
  std::vector<DayTotals> out;
  const std::int64_t start = *dayNumber(first);
  for (int i = 0; i < count; ++i) {
    const std::string iso = isoDayText(start + std::int64_t(i) * step);
    DayTotals day{iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(2, 2), {}};
    day.totals.byKind[0] = 1;
    out.push_back(day);
  }
  return out;
}

TEST(StatsChart, ALongSpanIsDrawnByWeeksFromMondayThenByMonths) {
  const struct {
    std::vector<DayTotals> history;
    ChartStep step;
    std::size_t bars;
    const char* firstBar;
    std::uint64_t callsOfFirstBar;
    const char* sentence;
  } cases[] = {
      {days("01/01/24", 120), ChartStep::Day, 120, "2024-01-01", 1, "Each bar is a day."},
      // 121 days from a Wednesday: weeks from the Monday before it.
      {days("03/01/24", 121), ChartStep::Week, 18, "2024-01-01", 5, "Each bar is a week, Monday"},
      // Two days far apart: every week between them is a bar, empty or not.
      {days("01/01/24", 2, 700), ChartStep::Week, 101, "2024-01-01", 1, "a week"},
      {days("15/01/24", 2, 841), ChartStep::Month, 29, "2024-01-01", 1, "a calendar month"},
      {days("01/01/24", 1), ChartStep::Day, 1, "2024-01-01", 1, "Each bar is a day."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.history.front().date + " " + std::to_string(c.history.size()));
    const ChartSeries series = chartSeries(c.history);
    EXPECT_EQ(series.step, c.step);
    ASSERT_EQ(series.bars.size(), c.bars);
    EXPECT_EQ(isoDayText(series.bars[0].firstDay), c.firstBar);
    EXPECT_EQ(series.bars[0].totals.kind(SessionKind::Incoming), c.callsOfFirstBar);
    std::uint64_t calls = 0;
    for (const ChartBar& bar : series.bars) calls += bar.totals.sessions();
    EXPECT_EQ(calls, c.history.size());

    StatsReport report;
    report.history = c.history;
    const std::string page = statisticsHtml(report, "x.log");
    EXPECT_NE(page.find(c.sentence), std::string::npos);
    // A bar of calls for every bar that holds one, each with its tooltip.
    const std::string chart = callsChart(series, nullptr);
    std::size_t drawn = 0;
    for (std::size_t at = 0; (at = chart.find("<g><title>", at)) != std::string::npos; ++at)
      ++drawn;
    EXPECT_EQ(drawn, std::min(c.bars, c.history.size()));
  }
}

}  // namespace
}  // namespace kdw::test
