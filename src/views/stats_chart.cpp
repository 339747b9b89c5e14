/*
 * Turns daily call totals into bar charts written as SVG text. chartSeries sorts the days into
 * bars of a day, a week or a month, and the three chart functions describe what to draw from them
 * as a Chart. barChart does the rest for all three: it works out the figures first, picks an axis
 * from the highest stack, and then writes title and legend, grid, bars and dates in that order.
 * Dates are handled as day numbers counted from 1970-01-01, and the colours come from the current
 * colour scheme.
 */
#include "views/stats_chart.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "log/log_date.h"
#include "views/color_scheme.h"
#include "views/stats_text.h"

namespace kdw {
namespace {

namespace chrono = std::chrono;

// The picture in SVG units; the page scales it to its width. The margins hold the title and the
// legend above the plot, the figures left of it and the dates under it.
constexpr double kWidth = 960, kHeight = 300;
constexpr double kLeft = 76, kRight = 44, kTop = 56, kBottom = 36;
// This leaves a plot of 840 by 208 units.
constexpr double kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kHeight - kTop - kBottom;
constexpr std::size_t kMostDateLabels = 8;

// The 16 colours of the text screen in their PC order, as a VGA shows them.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
constexpr const char* kGridColour = "#555555";

// The low four bits of an attribute are the text colour and the bits above them the background:
// 0x1E gives #ffff55 on #0000aa.
const char* foreground(std::uint8_t attribute) { return kPalette[attribute & 0x0F]; }
// Bit 7 brightens only the cursor bar's background, so the plot takes the plain one.
const char* background(std::uint8_t attribute) { return kPalette[(attribute >> 4) & 0x07]; }

chrono::year_month_day calendarOf(std::int64_t day) {
  return chrono::year_month_day{chrono::sys_days{chrono::days{day}}};
}

std::int64_t dayOf(chrono::year_month_day date) {
  return chrono::sys_days{date}.time_since_epoch().count();
}

// The first day of the bar that holds `day`: the day itself, its week's Monday, or the first of
// its month.
std::int64_t barStart(std::int64_t day, ChartStep step) {
  if (step == ChartStep::Day) return day;
  // The remainder is taken twice because % gives a negative result for days before 1970. Day 0
  // goes back 3 days to Monday, day -3, and day -5 goes back 5 to day -10.
  if (step == ChartStep::Week) return day - ((day + 3) % 7 + 7) % 7;  // day 0 was a Thursday
  const auto date = calendarOf(day);
  return dayOf(date.year() / date.month() / chrono::day{1});
}

// Expects a start that barStart gave. Months differ in length, so the month is stepped on the
// calendar, where December runs over into January of the next year.
std::int64_t nextBar(std::int64_t start, ChartStep step) {
  if (step == ChartStep::Day) return start + 1;
  if (step == ChartStep::Week) return start + 7;
  const auto date = calendarOf(start);
  return dayOf((date.year() / date.month() + chrono::months{1}) / chrono::day{1});
}

bool fits(std::int64_t first, std::int64_t last, ChartStep step) {
  std::size_t bars = 0;
  // Counting stops one bar past the limit, so a long history costs no more steps than are needed
  // to refuse it.
  for (std::int64_t s = barStart(first, step); s <= last && bars <= kMostChartBars;
       s = nextBar(s, step))
    ++bars;
  return bars <= kMostChartBars;
}

std::string monthText(std::int64_t day) {
  const auto date = calendarOf(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u", int(date.year()), unsigned(date.month()));
  return text;
}

// The date under a bar on the axis, and the same in the bar's tooltip.
std::string axisDate(std::int64_t day, ChartStep step) {
  return step == ChartStep::Month ? monthText(day) : isoDayText(day);
}
std::string barName(std::int64_t day, ChartStep step) {
  return step == ChartStep::Week ? "week of " + isoDayText(day) : axisDate(day, step);
}

const char* perStep(ChartStep step) {
  return step == ChartStep::Day ? "a day" : step == ChartStep::Week ? "a week" : "a month";
}

// An SVG coordinate: one decimal, none where it is whole.
std::string at(double value) {
  char text[32];
  // 12.34 becomes 12.3, and 12.0 becomes 12.
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out = text;
  if (out.ends_with(".0")) out.resize(out.size() - 2);
  return out;
}

// The value axis: grid lines `step` apart (1, 2 or 5 times a power of ten, in `unit`s), the
// top one at or above the highest bar.
struct Axis {
  long double unit = 1;
  const char* unitName = "";
  long double step = 1;
  int steps = 1;
  int decimals = 0;
};

Axis niceAxis(long double most, long double unit, const char* unitName, bool whole) {
  Axis axis{unit, unitName};
  // Aims at about five steps. For 37 calls the rough step is 7.4, the first multiple that reaches
  // it is 10, and four steps give a top of 40.
  const long double rough = most / unit / 5;
  // With nothing to show, the axis keeps one step of 1, so later divisions by its top do not meet
  // a zero.
  if (rough <= 0) return axis;
  const long double power = std::pow(10.0L, std::floor(std::log10(rough)));
  for (const long double m : {1.0L, 2.0L, 2.5L, 5.0L, 10.0L}) {
    axis.step = m * power;
    const bool integral = std::fabs(axis.step - std::round(axis.step)) < 1e-9L;
    // The small allowance keeps a rounding error from passing over a step that fits exactly. A
    // whole axis skips fractions above 1: a highest bar of 11 needs 2.2, so it takes 5 instead of
    // 2.5. Steps below 1 may end the search, as they are raised to 1 afterwards.
    if (axis.step >= rough * (1 - 1e-9L) && (!whole || integral || axis.step < 1)) break;
  }
  if (whole) axis.step = std::max(axis.step, 1.0L);
  axis.steps = std::max(1, int(std::ceil(most / unit / axis.step - 1e-9L)));
  // The decimals that write the step whole: 0.05 takes two, 2.5 one.
  while (axis.decimals < 6 &&
         std::fabs(axis.step * std::pow(10.0L, axis.decimals) -
                   std::round(axis.step * std::pow(10.0L, axis.decimals))) > 1e-6L)
    ++axis.decimals;
  return axis;
}

Axis countAxis(long double most) { return niceAxis(most, 1, "calls", true); }

Axis byteAxis(long double most) {
  static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t k = 0;
  long double unit = 1;
  while (k + 1 < std::size(kUnits) && most >= unit * 1024) unit *= 1024, ++k;
  // Fractions of a byte mean nothing, so just the smallest unit asks for whole steps; 1536 bytes
  // can be marked in parts of a KiB.
  return niceAxis(most, unit, kUnits[k], k == 0);
}

Axis timeAxis(long double most) {
  if (most >= 2 * 3600) return niceAxis(most, 3600, "hours", false);
  if (most >= 2 * 60) return niceAxis(most, 60, "minutes", false);
  return niceAxis(most, 1, "seconds", true);
}

// The attribute is a pointer to a member and not a colour, so a layer is drawn in whatever the
// scheme holds when the chart is written.
struct Layer {
  const char* name;
  std::uint8_t ColorScheme::*attribute;
  std::uint64_t (*value)(const CallTotals&);
};

// The id also names the title element that aria-labelledby refers to, so charts on one page need
// different ones.
struct Chart {
  const char* id;
  const char* what;  // before "a day": "Calls", "Bytes"
  const char* how;   // after it: ", by kind"
  std::vector<Layer> layers;
  Axis (*axis)(long double most);
  std::string (*valueText)(std::uint64_t);
};

// The bars' figures, a row a bar and a column a layer, and the highest stack.
struct Figures {
  std::vector<std::vector<std::uint64_t>> rows;
  long double most = 0;
};

Figures figuresOf(const ChartSeries& series, const Chart& chart, bool* clamped) {
  Figures f;
  for (const ChartBar& bar : series.bars) {
    std::vector<std::uint64_t> row;
    long double stack = 0;
    for (const Layer& layer : chart.layers) {
      // The figure that writtenFigure returns serves the stack, the bar's height and the tooltip
      // alike, so the drawing agrees with its text.
      row.push_back(writtenFigure(layer.value(bar.totals), clamped));
      // Adding in long double keeps the sum of several 64-bit figures from wrapping.
      stack += static_cast<long double>(row.back());
    }
    f.most = std::max(f.most, stack);
    f.rows.push_back(std::move(row));
  }
  return f;
}

std::string head(const Chart& chart, ChartStep step) {
  const std::string title = std::string(chart.what) + " " + perStep(step) + chart.how;
  std::string out = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ") +
                    at(kWidth) + " " + at(kHeight) + "\" width=\"" + at(kWidth) + "\" height=\"" +
                    at(kHeight) + "\" role=\"img\" aria-labelledby=\"" + chart.id +
                    "-title\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out += std::string("<title id=\"") + chart.id + "-title\">" + title + "</title>\n";
  out += "<text x=\"" + at(kLeft) + "\" y=\"18\" font-size=\"15\" font-weight=\"bold\">" + title +
         "</text>\n";
  double x = kLeft;
  for (const Layer& layer : chart.layers) {
    out += "<rect x=\"" + at(x) + "\" y=\"28\" width=\"12\" height=\"12\" fill=\"" +
           foreground(colors().*layer.attribute) + "\" stroke=\"#000000\"/>";
    out += "<text x=\"" + at(x + 17) + "\" y=\"38\">" + layer.name + "</text>\n";
    // The width of the drawn text is not known here, so 7 units a letter are assumed: "incoming"
    // takes 36 + 56 = 92, and the next entry starts at 168.
    x += 36 + 7.0 * double(std::char_traits<char>::length(layer.name));
  }
  return out;
}

std::string valueGrid(const Axis& axis) {
  // SVG paints in document order, so the background must come before the grid lines and the bars.
  std::string out = "<rect x=\"" + at(kLeft) + "\" y=\"" + at(kTop) + "\" width=\"" +
                    at(kPlotWidth) + "\" height=\"" + at(kPlotHeight) + "\" fill=\"" +
                    background(colors().CWinAttr) + "\"/>\n";
  out += "<text x=\"" + at(kLeft - 8) + "\" y=\"" + at(kTop - 8) + "\" text-anchor=\"end\">" +
         axis.unitName + "</text>\n";
  for (int i = 0; i <= axis.steps; ++i) {
    const double y = kTop + kPlotHeight - kPlotHeight * i / axis.steps;
    char label[64];
    std::snprintf(label, sizeof label, "%.*Lf", axis.decimals, axis.step * i);
    out += "<line x1=\"" + at(kLeft) + "\" y1=\"" + at(y) + "\" x2=\"" + at(kLeft + kPlotWidth) +
           "\" y2=\"" + at(y) + "\" stroke=\"" + kGridColour + "\"/>";
    out += "<text x=\"" + at(kLeft - 6) + "\" y=\"" + at(y + 4) + "\" text-anchor=\"end\">" +
           label + "</text>\n";
  }
  return out;
}

// A bar a group, its layers stacked from the bottom, with a tooltip of its figures; an empty bar
// is left out.
std::string stackedBars(const ChartSeries& series, const Chart& chart, const Figures& f,
                        const Axis& axis) {
  // Needs at least one bar; barChart leaves out this call and dateAxis for an empty series.
  const double slot = kPlotWidth / double(series.bars.size());
  // Bars get a gap between them only where there is room. 100 bars have slots of 8.4 and are 6.72
  // wide; 300 have slots of 2.8 and fill them.
  const double width = slot >= 3 ? slot * 0.8 : slot;
  // The axis top in plain bytes, seconds or calls, the measure the figures are in. niceAxis rounds
  // it up from the highest stack, so the bars stay within the plot.
  const long double top = axis.unit * axis.step * axis.steps;
  std::string out;
  for (std::size_t i = 0; i < series.bars.size(); ++i) {
    const std::vector<std::uint64_t>& row = f.rows[i];
    if (std::all_of(row.begin(), row.end(), [](std::uint64_t v) { return v == 0; })) continue;
    std::string tip = barName(series.bars[i].firstDay, series.step) + ":";
    std::string rects;
    double base = kTop + kPlotHeight;
    for (std::size_t l = 0; l < row.size(); ++l) {
      tip += std::string(l ? ", " : " ") + chart.valueText(row[l]) + " " + chart.layers[l].name;
      const double height = double(static_cast<long double>(row[l]) / top * kPlotHeight);
      // A zero layer is named in the tooltip but gets no rectangle.
      if (row[l] == 0) continue;
      // A rectangle's y is its upper edge, so base moves up by the height before it is written,
      // and the next layer starts from there.
      base -= height;
      rects += "<rect x=\"" + at(kLeft + slot * double(i) + (slot - width) / 2) + "\" y=\"" +
               at(base) + "\" width=\"" + at(width) + "\" height=\"" + at(height) + "\" fill=\"" +
               foreground(colors().*chart.layers[l].attribute) + "\"/>";
    }
    // The title belongs to the group, so the same tooltip shows over all layers of the stack.
    out.append("<g><title>").append(tip).append("</title>").append(rects).append("</g>\n");
  }
  return out;
}

// Dates under the plot, at most kMostDateLabels of them, evenly spaced from the first bar.
std::string dateAxis(const ChartSeries& series) {
  const std::size_t n = series.bars.size();
  // Rounded up so that the limit holds: 20 bars give every third one a date, seven in all, while 8
  // bars or fewer are all dated.
  const std::size_t every = (n + kMostDateLabels - 1) / kMostDateLabels;
  const double slot = kPlotWidth / double(n);
  std::string out;
  for (std::size_t i = 0; i < n; i += every) {
    const double x = kLeft + slot * (double(i) + 0.5);
    const double y = kTop + kPlotHeight;
    out += "<line x1=\"" + at(x) + "\" y1=\"" + at(y) + "\" x2=\"" + at(x) + "\" y2=\"" +
           at(y + 5) + "\" stroke=\"#000000\"/>";
    out += "<text x=\"" + at(x) + "\" y=\"" + at(y + 18) + "\" text-anchor=\"middle\">" +
           axisDate(series.bars[i].firstDay, series.step) + "</text>\n";
  }
  return out;
}

std::string barChart(const ChartSeries& series, const Chart& chart, bool* clamped) {
  const Figures figures = figuresOf(series, chart, clamped);
  const Axis axis = chart.axis(figures.most);
  std::string out = head(chart, series.step) + valueGrid(axis);
  // An empty series still gives a complete picture with its title, legend and grid.
  if (!series.bars.empty()) out += stackedBars(series, chart, figures, axis) + dateAxis(series);
  return out + "</svg>\n";
}

// The kinds that share the list's third colour, added up without wrapping.
std::uint64_t otherCalls(const CallTotals& t) {
  std::uint64_t sum = 0;
  for (const SessionKind k : {SessionKind::Human, SessionKind::Voice, SessionKind::Other})
    sum = t.kind(k) > UINT64_MAX - sum ? UINT64_MAX : sum + t.kind(k);
  // A sum that would pass the 64-bit limit stays at that limit.
  return sum;
}

std::string countText(std::uint64_t n) { return std::to_string(n); }
std::string byteText(std::uint64_t n) { return std::to_string(n) + " bytes"; }
std::string timeText(std::uint64_t seconds) {
  std::string text = fittedDuration(seconds, 24);
  // Blanks in front of the duration are cut off, as the text stands in the middle of a tooltip.
  return text.substr(text.find_first_not_of(' '));
}

}  // namespace

ChartSeries chartSeries(const std::vector<DayTotals>& history) {
  ChartSeries series;
  std::vector<std::pair<std::int64_t, const CallTotals*>> days;
  // Days whose date gives no number are left out. The pairs point into history, which the caller
  // keeps alive during the call.
  for (const DayTotals& day : history)
    if (const auto n = dayNumber(day.date)) days.emplace_back(*n, &day.totals);
  if (days.empty()) return series;
  const auto [first, last] = std::minmax_element(
      days.begin(), days.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The finest step that stays within kMostChartBars wins. If none does, the series keeps the last
  // one tried, months.
  for (const ChartStep step : {ChartStep::Day, ChartStep::Week, ChartStep::Month}) {
    series.step = step;
    if (fits(first->first, last->first, step)) break;
  }
  // Bars are made for the whole span, also where no day falls into them, so that the time axis
  // stays even.
  for (std::int64_t s = barStart(first->first, series.step); s <= last->first;
       s = nextBar(s, series.step))
    series.bars.push_back({s, {}});
  for (const auto& [n, totals] : days) {
    // Finds the first bar that starts after the day; the one before it holds the day. With weeks
    // starting at 4, 11 and 18, day 12 finds 18 and goes into 11. There is such a bar before it
    // because the first one starts no later than the earliest day. Days with the same date add up.
    const auto bar =
        std::upper_bound(series.bars.begin(), series.bars.end(), n,
                         [](std::int64_t day, const ChartBar& b) { return day < b.firstDay; });
    std::prev(bar)->totals.add(*totals);
  }
  return series;
}

std::string callsChart(const ChartSeries& series, bool* clamped) {
  const Chart chart{"calls",
                    "Calls",
                    ", by kind",
                    {{"incoming", &ColorScheme::CIncAttr,
                      [](const CallTotals& t) { return t.kind(SessionKind::Incoming); }},
                     {"outgoing", &ColorScheme::COutAttr,
                      [](const CallTotals& t) { return t.kind(SessionKind::Outgoing); }},
                     {"human, voice or other", &ColorScheme::COthAttr, otherCalls}},
                    countAxis,
                    countText};
  return barChart(series, chart, clamped);
}

// The axis is scaled to larger units, while the tooltips give the count in bytes.
std::string bytesChart(const ChartSeries& series, bool* clamped) {
  const Chart chart{
      "bytes",
      "Bytes",
      ", received and sent",
      {{"received", &ColorScheme::CLogHRecivedAttr,
        [](const CallTotals& t) { return t.bytesReceived; }},
       {"sent", &ColorScheme::CLogHSendedAttr, [](const CallTotals& t) { return t.bytesSent; }}},
      byteAxis,
      byteText};
  return barChart(series, chart, clamped);
}

// A single layer, so the title needs no words on how the bars are divided.
std::string onlineChart(const ChartSeries& series, bool* clamped) {
  const Chart chart{
      "online",
      "Online time",
      "",
      {{"online", &ColorScheme::CLogTimeAttr, [](const CallTotals& t) { return t.onlineSeconds; }}},
      timeAxis,
      timeText};
  return barChart(series, chart, clamped);
}

std::string isoDayText(std::int64_t day) {
  const auto date = calendarOf(day);
  char text[16];
  // Padded with zeros, so day 0 reads 1970-01-01.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                unsigned(date.day()));
  return text;
}

}  // namespace kdw
