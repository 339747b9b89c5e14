/*
 * Writes a finished statistics report as a page of fixed-width text and as CSV, and holds the
 * number formatting that the HTML page shares. The page is handled in code page 866, where a byte
 * is a cell, so string sizes serve as widths. Its sections shape texts with column and figures
 * with fitted or fittedDuration, then append them to one Writer, which adds the colour escapes and
 * ends the lines. The CSV goes another way: its figures are not fitted to a width but written with
 * all their digits, up to the cap of writtenFigure.
 */
#include "views/stats_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "screen/cp866.h"
#include "views/attribute_escape.h"
#include "views/color_scheme.h"

namespace kdw {
namespace {

// A table of three columns takes 20 + 3 * (2 + 14) = 68 cells, inside the 78 promised for the
// page; a fourth column would need 84.
constexpr std::size_t kLabelWidth = 20;
constexpr std::size_t kTotalsColumn = 14;
constexpr std::size_t kRankedRemotes = 20;
// The figures of a history line with the blanks between them take 70 cells, so eight blocks fill
// it to exactly 78.
constexpr std::size_t kBarCells = 8;
constexpr std::uint8_t kBlock = 219;  // a full block in code page 866

// A text longer than `width` comes back uncut, so it has to be shortened beforehand where the
// column must hold.
std::string padLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Cut or padded to exactly `width` cells; remote text never carries an escape into the page.
std::string column(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  std::replace(out.begin(), out.end(), kAttributeEscape, '?');
  out.resize(width, ' ');
  return out;
}

class Writer {
 public:
  explicit Writer(bool colored) : colored_(colored) {}

  // A piece in another colour, the base colour after it.
  void colored(std::uint8_t attribute, std::string_view text) {
    escape(attribute);
    out_ += text;
    escape(colors().CLogAttr);
  }
  void title(std::string_view text) {
    colored(colors().CLogDoneAttr, text);
    line("");
  }
  void heading(std::string_view text) {
    colored(colors().CLogDateAttr, text);
    line("");
  }
  // A line ends at its last character: no blanks trail it.
  void line(std::string_view text) {
    // The stripping below stops at the previous line feed, so it also removes blanks left by
    // earlier text calls on this line but touches no finished line.
    out_ += text;
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    out_ += '\n';
  }
  void text(std::string_view text) { out_ += text; }
  // Moves the buffer out, so this is the last call on a Writer.
  std::string take() { return std::move(out_); }

 private:
  // A value of 0 or 10 would end the painter's line: that colour is left out.
  void escape(std::uint8_t attribute) {
    // Plain text passes through here as well: with colored_ false the same calls give the same
    // page without escapes.
    if (!colored_ || attribute == 0 || attribute == '\n') return;
    out_ += kAttributeEscape;
    out_ += char(attribute);
  }

  bool colored_;
  std::string out_;
};

std::string filterText(char filter) {
  return filter == '0' ? std::string("all lines") : std::string("line ") + filter;
}

// The callers work out `value` before this test, so meanSpeed runs even for totals without a speed
// and has to bear a count of zero.
std::string speedText(const CallTotals& t, std::uint64_t value, std::size_t width) {
  return t.speeds ? fitted(value, width) : padLeft("-", width);
}

struct TotalsColumn {
  std::string heading;
  const CallTotals* totals;
};

// The totals of each column, a row a figure; a modem line's row only where a column has it.
void totalsTable(Writer& w, const std::vector<TotalsColumn>& columns) {
  std::string head(kLabelWidth, ' ');
  for (const TotalsColumn& c : columns)
    head += "  " + padLeft(std::string(c.heading.substr(0, kTotalsColumn)), kTotalsColumn);
  w.heading(head);
  // `value` must return exactly kTotalsColumn cells, or the columns to its right drift out of line
  // with the heading.
  const auto row = [&](std::string_view label, auto value) {
    std::string text = column(label, kLabelWidth);
    for (const TotalsColumn& c : columns) text += "  " + value(*c.totals);
    w.line(text);
  };
  const auto count = [&](std::string_view label, auto field) {
    row(label, [&](const CallTotals& t) { return fitted(field(t), kTotalsColumn); });
  };
  for (const auto& entry : kKindRows) {
    const SessionKind kind = entry.second;
    count(entry.first, [&](const CallTotals& t) { return t.kind(kind); });
  }
  count("Sessions", [](const CallTotals& t) { return t.sessions(); });
  for (std::size_t l = 0; l < 9; ++l) {
    const bool any = std::any_of(columns.begin(), columns.end(),
                                 [&](const TotalsColumn& c) { return c.totals->byLine[l] != 0; });
    if (any)
      count("  on line " + std::to_string(l + 1), [&](const CallTotals& t) { return t.byLine[l]; });
  }
  count("Carrier lost", [](const CallTotals& t) { return t.carrierLost; });
  count("Files received", [](const CallTotals& t) { return t.filesReceived; });
  count("Files sent", [](const CallTotals& t) { return t.filesSent; });
  row("Bytes received",
      [](const CallTotals& t) { return fitted(t.bytesReceived, kTotalsColumn, true); });
  row("Bytes sent", [](const CallTotals& t) { return fitted(t.bytesSent, kTotalsColumn, true); });
  row("Online time",
      [](const CallTotals& t) { return fittedDuration(t.onlineSeconds, kTotalsColumn); });
  count("Transfers", [](const CallTotals& t) { return t.transfers; });
  row("Mean speed, cps",
      [](const CallTotals& t) { return speedText(t, t.meanSpeed(), kTotalsColumn); });
  row("Best speed, cps",
      [](const CallTotals& t) { return speedText(t, t.bestSpeed, kTotalsColumn); });
  // Efficiencies have a count of their own, so this row may show "-" while the speeds above have
  // figures.
  row("Mean efficiency, %", [](const CallTotals& t) {
    return t.efficiencies ? fitted(t.meanEfficiency(), kTotalsColumn) : padLeft("-", kTotalsColumn);
  });
}

void dayRemotes(Writer& w, const DayStats& day) {
  // The widths 17, 6, 13, 13 and 12 are repeated in the rows below and must change together.
  w.heading(column("Address", 17) + " " + padLeft("Calls", 6) + " " + padLeft("Received", 13) +
            " " + padLeft("Sent", 13) + " " + padLeft("Online", 12));
  const std::vector<RemoteTotals>& ranked = day.remotes;
  if (ranked.empty()) w.line("No remote system called or was called.");
  for (const RemoteTotals& r : ranked) {
    w.line(column(r.address, 17) + " " + fitted(r.calls, 6) + " " +
           fitted(r.bytesReceived, 13, true) + " " + fitted(r.bytesSent, 13, true) + " " +
           fittedDuration(r.onlineSeconds, 12));
  }
}

void periods(Writer& w, const StatsReport& r) {
  totalsTable(w, {{"Last 7 days", &r.week},
                  {"Last 30 days", &r.month},
                  {r.wholeLog ? "Whole log" : "Days counted", &r.counted}});
}

void history(Writer& w, const std::vector<DayTotals>& days) {
  w.heading(column("Date", 8) + " " + padLeft("In", 4) + " " + padLeft("Out", 4) + " " +
            padLeft("Oth", 4) + " " + padLeft("Lost", 4) + " " + padLeft("Fl.rc", 5) + " " +
            padLeft("Fl.sn", 5) + " " + padLeft("Received", 9) + " " + padLeft("Sent", 9) + " " +
            padLeft("Online", 8) + " Bytes");
  // The bars are scaled to the busiest day, so a first pass over all days has to find it before
  // any row is written.
  std::uint64_t busiest = 0;
  for (const DayTotals& day : days) busiest = std::max(busiest, day.totals.bytes());
  for (auto day = days.rbegin(); day != days.rend(); ++day) {
    const CallTotals& t = day->totals;
    // The narrow line has no room for all five kinds, so these three share the column "Oth".
    const std::uint64_t other =
        t.kind(SessionKind::Human) + t.kind(SessionKind::Voice) + t.kind(SessionKind::Other);
    // The line is left open for the bar; line("") below ends it and, on a day without bytes, drops
    // the last blank.
    w.text(column(day->date, 8) + " " + fitted(t.kind(SessionKind::Incoming), 4) + " " +
           fitted(t.kind(SessionKind::Outgoing), 4) + " " + fitted(other, 4) + " " +
           fitted(t.carrierLost, 4) + " " + fitted(t.filesReceived, 5) + " " +
           fitted(t.filesSent, 5) + " " + fitted(t.bytesReceived, 9, true) + " " +
           fitted(t.bytesSent, 9, true) + " " + fittedDuration(t.onlineSeconds, 8) + " ");
    // At least one block for a day with any bytes, so that only dead days stand empty.
    const std::uint64_t bytes = t.bytes();
    // Rounds up: with a busiest day of 1000 bytes, 1 byte gives 1007 / 1000 and so 1 block, 501
    // bytes give 5007 / 1000 and so 5, and 1000 bytes give 8. Long double keeps bytes * 8 from
    // wrapping round in 64 bits. A day of 0 bytes is settled first, so there is no division when
    // busiest is 0.
    const std::size_t blocks =
        bytes == 0
            ? 0
            : std::size_t((static_cast<long double>(bytes) * kBarCells + busiest - 1) / busiest);
    // The cap holds the bar to its eight cells even if rounding in the division gave more.
    if (blocks > 0)
      w.colored(colors().CLogHRecivedAttr, std::string(std::min(blocks, kBarCells), char(kBlock)));
    w.line("");
  }
}

void logRemotes(Writer& w, const std::vector<RemoteTotals>& ranked) {
  w.heading(column("Address", 17) + " " + column("System", 17) + " " + padLeft("Calls", 6) + " " +
            padLeft("Received", 9) + " " + padLeft("Sent", 9) + " " + padLeft("Lost", 4) + " " +
            column("Last", 8));
  if (ranked.empty()) w.line("No remote system called or was called.");
  for (std::size_t i = 0; i < std::min(ranked.size(), kRankedRemotes); ++i) {
    const RemoteTotals& r = ranked[i];
    w.line(column(r.address, 17) + " " + column(r.name, 17) + " " + fitted(r.calls, 6) + " " +
           fitted(r.bytesReceived, 9, true) + " " + fitted(r.bytesSent, 9, true) + " " +
           fitted(r.carrierLost, 4) + " " + column(r.lastDate, 8));
  }
}

// The conversion comes first, so quoting looks at the text as it will be written. A quote inside
// is doubled: a"b becomes "a""b".
std::string csvField(std::string_view text) {
  std::string utf8 = cp866ToUtf8(text);
  if (utf8.find_first_of(",\"") == std::string::npos) return utf8;
  std::string quoted = "\"";
  for (char c : utf8) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

std::string fitted(std::uint64_t value, std::size_t width, bool bytes) {
  std::string digits = std::to_string(value);
  if (digits.size() <= width) return padLeft(std::move(digits), width);
  static constexpr char kUnits[] = "KMGTPE";
  // Divided by 1024 once a unit: 1234567 in 4 cells passes over K at 1205.6 and is written as
  // "1.2M".
  long double scaled = static_cast<long double>(value);
  for (char unit : std::string_view(kUnits)) {
    scaled /= 1024;
    // The unit that leaves at most four digits before the point.
    if (scaled >= 1024 && unit != 'E') continue;
    // One decimal is tried before none: 1000000 in 4 cells is too wide as "976.6K" and becomes
    // "977K". If neither fits, the next unit is tried, as 1047552 goes from "1023K" to "1.0M".
    for (int decimals : {1, 0}) {
      char text[32];
      std::snprintf(text, sizeof text, "%.*Lf%c%s", decimals, scaled, unit, bytes ? "iB" : "");
      if (std::string_view(text).size() <= width) return padLeft(text, width);
    }
  }
  // Marks fill the column, since cut digits would read as a smaller number.
  return std::string(width, '#');
}

std::string fittedDuration(std::uint64_t seconds, std::size_t width) {
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60));
  if (std::string_view(text).size() <= width) return padLeft(text, width);
  // 360000 seconds in 8 cells: "100:00:00" takes 9, so "4d 04h" is written. Minutes and seconds
  // are dropped, not rounded.
  std::snprintf(text, sizeof text, "%llud %02lluh",
                static_cast<unsigned long long>(seconds / 86400),
                static_cast<unsigned long long>(seconds / 3600 % 24));
  if (std::string_view(text).size() <= width) return padLeft(text, width);
  // One cell is kept for the "d", so `width` must be at least 1; from 0 the subtraction would wrap
  // round.
  return fitted(seconds / 86400, width - 1) + "d";
}

std::string statisticsText(const StatsReport& r, bool colored) {
  Writer w(colored);
  const std::string& date = r.shownDay.date;
  w.title("Calls of " + column(date, 8) + ", " + filterText(r.filter));
  totalsTable(w, {{column(date, 8), &r.shownDay.totals}});
  w.line("");
  w.title("Remote systems of " + column(date, 8) + ", by bytes");
  dayRemotes(w, r.shownDay);
  w.line("");
  w.title("The last 7 and 30 days up to " + column(date, 8) + " and the whole log, all lines");
  periods(w, r);
  w.line("");
  w.title("History, a line a day, newest first, all lines");
  history(w, r.history);
  w.line("");
  w.title("Remote systems of the whole log, by bytes, the first 20");
  logRemotes(w, r.remotes);
  return w.take();
}

// The flag may be null and is only ever set here, so one flag can gather over many calls. A value
// of 2^63 comes back as 9223372036854775807.
std::uint64_t writtenFigure(std::uint64_t value, bool* clamped) {
  constexpr auto kMost = std::uint64_t(std::numeric_limits<std::int64_t>::max());
  if (value > kMost && clamped) *clamped = true;
  return std::min(value, kMost);
}

std::string statisticsCsv(const StatsReport& report, bool* clamped) {
  if (clamped) *clamped = false;
  // The names stand in the order of the thirteen figures listed in the loop below, after the date.
  std::string out =
      "date,incoming,outgoing,human,voice,other,carrier_lost,files_received,files_sent,"
      "bytes_received,bytes_sent,online_seconds,transfers,mean_cps\n";
  for (const DayTotals& day : report.history) {
    const CallTotals& t = day.totals;
    out += csvField(isoDate(day.date));
    for (std::uint64_t n :
         {t.kind(SessionKind::Incoming), t.kind(SessionKind::Outgoing), t.kind(SessionKind::Human),
          t.kind(SessionKind::Voice), t.kind(SessionKind::Other), t.carrierLost, t.filesReceived,
          t.filesSent, t.bytesReceived, t.bytesSent, t.onlineSeconds, t.transfers, t.meanSpeed()}) {
      // The comma goes before each figure because the date already opens the row, which leaves
      // none at the end.
      out += ',';
      out += std::to_string(writtenFigure(n, clamped));
    }
    out += '\n';
  }
  return out;
}

}  // namespace kdw
