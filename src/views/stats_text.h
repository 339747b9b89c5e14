// The call statistics written out: the page of F2 (code page 866, with the scheme's colours as
// AttributeEscape pairs) and the text and CSV of --stats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "log/session_table.h"
#include "log/stats_report.h"

namespace kdw {

// The kinds of session, each with the label of its row, in the order the statistics list them.
inline constexpr std::pair<const char*, SessionKind> kKindRows[] = {
    {"Incoming", SessionKind::Incoming},
    {"Outgoing", SessionKind::Outgoing},
    {"Human", SessionKind::Human},
    {"Voice", SessionKind::Voice},
    {"Other", SessionKind::Other}};

// The whole report as text, lines ending in a line feed, none wider than 78 cells; `colored`
// writes the colours of the scheme as AttributeEscape pairs.
std::string statisticsText(const StatsReport& report, bool colored);

// One row a day, oldest first, after the header row. A figure above the largest signed 64-bit
// number, which a reader of the file may take it for, is written as that number, and
// `clamped` says so.
std::string statisticsCsv(const StatsReport& report, bool* clamped = nullptr);
// A figure as the CSV and the HTML page write it: at most the largest signed 64-bit number,
// `clamped` set when it was larger.
std::uint64_t writtenFigure(std::uint64_t value, bool* clamped);

// `value` in at most `width` cells, right-aligned: all its digits where they fit, else in
// binary units (K, M, G, T, P, E; "KiB" and on for bytes).
std::string fitted(std::uint64_t value, std::size_t width, bool bytes = false);
// Seconds as h:mm:ss in at most `width` cells, right-aligned; days and hours where that is too
// wide.
std::string fittedDuration(std::uint64_t seconds, std::size_t width);

}  // namespace kdw
