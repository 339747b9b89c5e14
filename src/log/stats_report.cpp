/*
 * Builds the finished report from the per-day counts: it adds up the totals, ranks the remote
 * systems, and moves the lists in rather than copying them.
 */
#include "log/stats_report.h"

#include <utility>

#include "log/log_date.h"

namespace kdw {
namespace {

constexpr int kDaysOfWeek = 7;
constexpr int kDaysOfMonth = 30;

// The days within `count` calendar days up to `last`, added up.
CallTotals periodTotals(const std::vector<DayTotals>& days, std::int64_t last, int count) {
  CallTotals sum;
  for (const DayTotals& day : days) {
    const auto n = dayNumber(day.date);
    // With last = 100 and count = 7 this takes days 94 to 100; a date without a day number is
    // skipped.
    if (n && *n <= last && *n > last - count) sum.add(day.totals);
  }
  return sum;
}

}  // namespace

StatsReport makeStatsReport(LogStats log, DayStats shown, char filter) {
  StatsReport report;
  report.filter = filter;
  for (const DayTotals& day : log.days) report.counted.add(day.totals);
  // When the shown date names no calendar day, week and month keep their initial totals.
  if (const auto last = dayNumber(shown.date)) {
    report.week = periodTotals(log.days, *last, kDaysOfWeek);
    report.month = periodTotals(log.days, *last, kDaysOfMonth);
  }
  rankRemotes(shown.remotes);
  report.shownDay = std::move(shown);
  report.wholeLog = log.firstDay == 0;
  // Must follow the sums above, which still read log.days.
  report.history = std::move(log.days);
  report.remotes = std::move(log.remotes);
  rankRemotes(report.remotes);
  report.leftOut = log.leftOut;
  return report;
}

}  // namespace kdw
