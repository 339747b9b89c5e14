// The charts of the statistics page as inline SVG: calls by kind, bytes received and sent, and
// online time, over the days counted; a bar a day, or a bar a week or a month for a long log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log/call_stats.h"

namespace kdw {

enum class ChartStep { Day, Week, Month };

// At most this many bars a day; a longer span is drawn by weeks, and by months past as many weeks.
inline constexpr std::size_t kMostChartBars = 120;

// The days counted from `firstDay` (a day number) to the next bar's first day, added up.
struct ChartBar {
  std::int64_t firstDay = 0;
  CallTotals totals;
};

struct ChartSeries {
  ChartStep step = ChartStep::Day;
  // A bar for every step of the calendar from the first day counted to the last, empty ones
  // included, so that a gap in the log shows as a gap.
  std::vector<ChartBar> bars;
};

// The bars of `history`; days whose date names no calendar day have no place and are passed by.
ChartSeries chartSeries(const std::vector<DayTotals>& history);

// Each chart as one <svg> element. Every text in it is kdw2's own: dates, figures and names of
// kinds, never a text of the log. A figure is written as the CSV writes it; `clamped` is set
// when one was larger.
std::string callsChart(const ChartSeries& series, bool* clamped);
std::string bytesChart(const ChartSeries& series, bool* clamped);
std::string onlineChart(const ChartSeries& series, bool* clamped);

// A day number as YYYY-MM-DD.
std::string isoDayText(std::int64_t day);

}  // namespace kdw
