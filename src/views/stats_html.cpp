/*
 * Builds one HTML page from a finished statistics report by appending pieces of markup to strings.
 * Texts of the log pass through logText and the log's name through utf8Text, and both end in
 * appendEscaped; the table helpers take their arguments as ready HTML and escape nothing
 * themselves. Row fills the body between tableHead and kTableEnd, while the charts arrive as
 * finished SVG. One clamped flag is cleared at the start of statisticsHtml and handed down to
 * tables and charts alike, so it speaks for the whole page.
 */
#include "views/stats_html.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "log/log_date.h"
#include "screen/cp866.h"
#include "views/attribute_escape.h"
#include "views/stats_chart.h"
#include "views/stats_text.h"

namespace kdw {
namespace {

// The last heading in statisticsHtml spells this number out as "the first 20", so the two change
// together.
constexpr std::size_t kRankedRemotes = 20;

// The selectors rely on names written below: class t from tableHead and Row::text, the wide box
// from tableHead, and the id history of the day table. In print the box stops scrolling, since
// paper cannot scroll, and the fourteen-column history gets smaller type.
constexpr char kStyle[] =
    "body{font-family:sans-serif;color:#000;background:#fff;max-width:62em;margin:1em auto;"
    "padding:0 1em}\n"
    "h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.6em}\n"
    "table{border-collapse:collapse;margin:.4em 0}\n"
    "th,td{padding:.1em .6em;border-bottom:1px solid #ccc;text-align:right;"
    "font-variant-numeric:tabular-nums;white-space:nowrap}\n"
    "thead th{border-bottom:2px solid #000;vertical-align:bottom;white-space:normal}\n"
    "th.t,td.t{text-align:left}th[scope=row]{text-align:left;font-weight:normal}\n"
    "figure{margin:1em 0}div.wide{overflow-x:auto}\n"
    "svg{display:block;max-width:100%;height:auto;print-color-adjust:exact;"
    "-webkit-print-color-adjust:exact}\n"
    "@media print{body{max-width:none;margin:0;font-size:10pt}figure{break-inside:avoid}"
    "h2{break-after:avoid}div.wide{overflow:visible}#history{font-size:7.5pt}\n"
    "#history th,#history td{padding:.05em .3em}}\n";

// Both kinds of quote are replaced too, so the result may stand inside a quoted attribute as well
// as between tags.
void appendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: appendUtf8(out, c);
  }
}

// A text of the log (code page 866) as HTML text: each byte as the glyph the screen draws, ESC
// as '?' as the text of --stats shows it, and what HTML would read as markup as a reference.
std::string logText(std::string_view bytes) {
  std::string out;
  for (const char c : bytes)
    appendEscaped(out, c == kAttributeEscape ? U'?' : cp866Glyph(static_cast<std::uint8_t>(c)));
  return out;
}

// The character at the front of `text` and its length; U+FFFD and 1 for a byte that starts no
// well-formed UTF-8 character.
std::pair<char32_t, std::size_t> nextCharacter(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // The text must not be empty; the loop in utf8Text sees to that.
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  // C0 and C1 are left out because they could only begin overlong forms, and F5 and up because
  // they would pass U+10FFFF. These and stray continuation bytes keep size 0.
  if (lead >= 0xC2 && lead <= 0xDF) size = 2;
  if (lead >= 0xE0 && lead <= 0xEF) size = 3;
  if (lead >= 0xF0 && lead <= 0xF4) size = 4;
  // A length of 1 steps past the bad byte alone, so what follows is tried afresh: a text ending in
  // E2 82 gives two U+FFFD, one for each byte.
  if (size == 0 || text.size() < size) return {U'\uFFFD', 1};
  // The mask keeps the payload of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E2 82 AC starts as 2, becomes 0x82 and then 0x20AC.
  char32_t c = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {U'\uFFFD', 1};
    c = c << 6 | (byte(i) & 0x3F);
  }
  // The least code point that needs each size, indexed by the size itself. E0 80 80 decodes to 0,
  // below 0x800, and is refused as overlong; ED A0 80 gives the surrogate 0xD800 and is refused
  // too.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[size] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {U'\uFFFD', 1};
  return {c, size};
}

// A UTF-8 text as HTML text; a byte that is no UTF-8, and a control character, as U+FFFD.
std::string utf8Text(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto [c, length] = nextCharacter(text);
    // Tab and line feed count as control characters here, which keeps the name on one line.
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    appendEscaped(out, control ? U'\uFFFD' : c);
    text.remove_prefix(length);
  }
  return out;
}

// Hours, minutes and seconds of any 64-bit count take at most 22 cells, so with 24 fittedDuration
// does not fall back to days. The padding is then stripped: 3725 gives "1:02:05".
std::string clockTime(std::uint64_t seconds) {
  const std::string text = fittedDuration(seconds, 24);
  return text.substr(text.find_first_not_of(' '));
}

// One row of a table; its figures as the CSV writes them.
class Row {
 public:
  explicit Row(bool* clamped) : clamped_(clamped) {}
  Row& label(const std::string& html) { return add("<th scope=\"row\">" + html + "</th>"); }
  Row& text(const std::string& html) { return add("<td class=\"t\">" + html + "</td>"); }
  Row& figure(std::uint64_t n) {
    return add("<td>" + std::to_string(writtenFigure(n, clamped_)) + "</td>");
  }
  Row& cell(const std::string& html) { return add("<td>" + html + "</td>"); }
  // Returns a new string, so a chain begun on a temporary Row may end here and the result outlives
  // the Row.
  std::string end() const { return html_ + "</tr>\n"; }

 private:
  Row& add(const std::string& cell) {
    html_ += cell;
    return *this;
  }
  bool* clamped_;
  std::string html_ = "<tr>";
};

// A table up to its body, in a box of its own that scrolls sideways where the page is narrower
// than the table; a text column where `text` holds the heading's index.
std::string tableHead(const std::string& id, const std::vector<std::string>& headings,
                      std::initializer_list<int> text) {
  std::string out = "<div class=\"wide\"><table id=\"" + id + "\">\n<thead><tr>";
  for (std::size_t i = 0; i < headings.size(); ++i) {
    const bool left = std::find(text.begin(), text.end(), int(i)) != text.end();
    out += (left ? "<th scope=\"col\" class=\"t\">" : "<th scope=\"col\">") + headings[i] + "</th>";
  }
  return out + "</tr></thead>\n<tbody>\n";
}

// Closes the three elements that tableHead leaves open.
constexpr char kTableEnd[] = "</tbody></table></div>\n";

// The totals are borrowed from the report and must outlive the call that draws the table.
struct TotalsColumn {
  std::string heading;  // HTML
  const CallTotals* totals;
};

// The totals of each column, a row a figure, as the text of --stats lists them.
std::string totalsTable(const char* id, const std::vector<TotalsColumn>& columns, bool* clamped) {
  // The empty first heading stands above the row labels.
  std::vector<std::string> headings{""};
  for (const TotalsColumn& c : columns) headings.push_back(c.heading);
  std::string out = tableHead(id, headings, {});
  const auto row = [&](const std::string& label, auto cell) {
    Row r(clamped);
    r.label(label);
    for (const TotalsColumn& c : columns) cell(r, *c.totals);
    out += r.end();
  };
  const auto count = [&](const std::string& label, auto field) {
    row(label, [&](Row& r, const CallTotals& t) { r.figure(field(t)); });
  };
  // A speed or an efficiency only where a transfer line gave one.
  const auto measured = [&](const std::string& label, auto known, auto field) {
    // `known` is asked first, so a column without measurements shows "-", which a reader can tell
    // from a measured 0.
    row(label, [&](Row& r, const CallTotals& t) { known(t) ? r.figure(field(t)) : r.cell("-"); });
  };
  // Named again in the capture: clang before 16, as clang-tidy parses this, captures no
  // structured binding.
  for (const auto& [name, kind] : kKindRows)
    count(name, [kind = kind](const CallTotals& t) { return t.kind(kind); });
  count("Sessions", [](const CallTotals& t) { return t.sessions(); });
  // Slot l holds modem line l + 1. A line without calls in any column gets no row, but a line used
  // in just one column shows its 0 in the others.
  for (std::size_t l = 0; l < 9; ++l) {
    if (std::any_of(columns.begin(), columns.end(),
                    [&](const TotalsColumn& c) { return c.totals->byLine[l] != 0; }))
      count("on line " + std::to_string(l + 1), [l](const CallTotals& t) { return t.byLine[l]; });
  }
  count("Carrier lost", [](const CallTotals& t) { return t.carrierLost; });
  count("Files received", [](const CallTotals& t) { return t.filesReceived; });
  count("Files sent", [](const CallTotals& t) { return t.filesSent; });
  count("Bytes received", [](const CallTotals& t) { return t.bytesReceived; });
  count("Bytes sent", [](const CallTotals& t) { return t.bytesSent; });
  // The time goes in through cell, which does no clamping, so writtenFigure is applied by hand
  // before the seconds are formatted.
  row("Online time", [&](Row& r, const CallTotals& t) {
    r.cell(clockTime(writtenFigure(t.onlineSeconds, clamped)));
  });
  count("Transfers", [](const CallTotals& t) { return t.transfers; });
  const auto anySpeed = [](const CallTotals& t) { return t.speeds != 0; };
  measured("Mean speed, cps", anySpeed, [](const CallTotals& t) { return t.meanSpeed(); });
  measured("Best speed, cps", anySpeed, [](const CallTotals& t) { return t.bestSpeed; });
  measured(
      "Mean efficiency, %", [](const CallTotals& t) { return t.efficiencies != 0; },
      [](const CallTotals& t) { return t.meanEfficiency(); });
  return out + kTableEnd;
}

// Lists every remote system of the day, without the limit that logRemotes sets.
std::string dayRemotes(const DayStats& day, bool* clamped) {
  if (day.remotes.empty()) return "<p>No remote system called or was called.</p>\n";
  std::string out =
      tableHead("day-remotes", {"Address", "Calls", "Bytes received", "Bytes sent", "Online"}, {0});
  for (const RemoteTotals& r : day.remotes) {
    out += Row(clamped)
               .text(logText(r.address))
               .figure(r.calls)
               .figure(r.bytesReceived)
               .figure(r.bytesSent)
               .cell(clockTime(writtenFigure(r.onlineSeconds, clamped)))
               .end();
  }
  return out + kTableEnd;
}

// A row a day, newest first, with the CSV's figures.
std::string history(const std::vector<DayTotals>& days, bool* clamped) {
  // The headings follow the order of the two loops below, which is also the column order of
  // statisticsCsv; a column added or moved has to change in headings and loops alike.
  std::string out = tableHead("history",
                              {"Date", "Incoming", "Outgoing", "Human", "Voice", "Other",
                               "Carrier lost", "Files received", "Files sent", "Bytes received",
                               "Bytes sent", "Online, seconds", "Transfers", "Mean speed, cps"},
                              {0});
  for (auto day = days.rbegin(); day != days.rend(); ++day) {
    const CallTotals& t = day->totals;
    Row row(clamped);
    row.label(logText(isoDate(day->date)));
    for (const SessionKind k : {SessionKind::Incoming, SessionKind::Outgoing, SessionKind::Human,
                                SessionKind::Voice, SessionKind::Other})
      row.figure(t.kind(k));
    // Online time stays in plain seconds here, and the mean speed is written as a number even for
    // a day without a measured speed, where totalsTable shows "-".
    for (const std::uint64_t n : {t.carrierLost, t.filesReceived, t.filesSent, t.bytesReceived,
                                  t.bytesSent, t.onlineSeconds, t.transfers, t.meanSpeed()})
      row.figure(n);
    out += row.end();
  }
  return out + kTableEnd;
}

// Nothing is sorted here: the first entries are kept as they come, so `ranked` must already be in
// order of bytes.
std::string logRemotes(const std::vector<RemoteTotals>& ranked, bool* clamped) {
  if (ranked.empty()) return "<p>No remote system called or was called.</p>\n";
  std::string out = tableHead(
      "remotes",
      {"Address", "System", "Calls", "Bytes received", "Bytes sent", "Carrier lost", "Last call"},
      {0, 1, 6});
  for (std::size_t i = 0; i < std::min(ranked.size(), kRankedRemotes); ++i) {
    const RemoteTotals& r = ranked[i];
    out += Row(clamped)
               .text(logText(r.address))
               .text(logText(r.name))
               .figure(r.calls)
               .figure(r.bytesReceived)
               .figure(r.bytesSent)
               .figure(r.carrierLost)
               .text(logText(isoDate(r.lastDate)))
               .end();
  }
  return out + kTableEnd;
}

std::string charts(const std::vector<DayTotals>& days, bool* clamped) {
  const ChartSeries series = chartSeries(days);
  const std::string most = std::to_string(kMostChartBars);
  // Indexed by ChartStep, so the sentences must keep the order Day, Week, Month of its
  // enumerators.
  const std::string each[] = {
      "Each bar is a day.",
      "Each bar is a week, Monday to Sunday: the days counted span more than " + most + " days.",
      "Each bar is a calendar month: the days counted span more than " + most + " weeks."};
  std::string out = "<h2>Charts</h2>\n<p>" + each[std::size_t(series.step)] + "</p>\n";
  for (const auto chart : {callsChart, bytesChart, onlineChart})
    out += "<figure>\n" + chart(series, clamped) + "</figure>\n";
  return out;
}

// The first and the last date counted, as "from ... to ...".
std::string period(const std::vector<DayTotals>& days) {
  // No order of `days` is assumed. For the first valid date value_or gives back that same number,
  // so both ends start from it; day numbers 10, 7 and 12 end as 7 and 12.
  std::optional<std::int64_t> first, last;
  for (const DayTotals& day : days) {
    if (const auto n = dayNumber(day.date)) {
      first = std::min(first.value_or(*n), *n);
      last = std::max(last.value_or(*n), *n);
    }
  }
  if (!first) return "";
  return "from " + isoDayText(*first) + " to " + isoDayText(*last);
}

// The title is inserted as it stands, so the caller escapes it. The body element stays open until
// the end of statisticsHtml.
std::string pageHead(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         title + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
}

}  // namespace

std::string statisticsHtml(const StatsReport& r, std::string_view logName, bool* clamped) {
  if (clamped) *clamped = false;
  // The name is UTF-8 while the log's texts are code page 866; logText would turn each of its
  // letters outside ASCII into several wrong glyphs.
  const std::string name = utf8Text(logName);
  const std::string dates = period(r.history);
  const std::string date = logText(isoDate(r.shownDay.date));
  const std::string counted = r.wholeLog ? "the whole log" : "the days counted";
  std::string out = pageHead("Calls of " + name + ", " + dates);
  out += "<h1>Calls of " + name + "</h1>\n<p>" +
         (r.wholeLog ? std::string("The whole log") : std::string("The log's last days")) + ": " +
         std::to_string(r.history.size()) + " days " + dates +
         ". Each call counts once, on the date of its opening line.</p>\n";
  out += charts(r.history, clamped);
  // A filter of '0' stands for all lines; another character is printed as it is after "line". The
  // filter concerns only the shown day, that is this table and the next.
  out += "<h2>Calls of " + date + ", " +
         (r.filter == '0' ? std::string("all lines") : std::string("line ") + r.filter) +
         "</h2>\n" + totalsTable("day", {{date, &r.shownDay.totals}}, clamped);
  out += "<h2>Remote systems of " + date + ", by bytes</h2>\n" + dayRemotes(r.shownDay, clamped);
  // The label of the third column depends on wholeLog just as `counted` does, so heading and
  // column name the same span.
  out += "<h2>The last 7 and 30 days up to " + date + " and " + counted + ", all lines</h2>\n" +
         totalsTable("periods",
                     {{"Last 7 days", &r.week},
                      {"Last 30 days", &r.month},
                      {r.wholeLog ? "Whole log" : "Days counted", &r.counted}},
                     clamped);
  out += "<h2>History, a row a day, newest first, all lines</h2>\n" + history(r.history, clamped);
  out += "<h2>Remote systems of " + counted + ", by bytes, the first 20</h2>\n" +
         logRemotes(r.remotes, clamped);
  return out + "</body>\n</html>\n";
}

}  // namespace kdw
