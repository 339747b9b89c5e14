// The call statistics as one HTML5 page to publish: the report's tables and three inline SVG
// charts, in UTF-8, with no script and nothing to fetch. Every text of the log is escaped.
#pragma once

#include <string>
#include <string_view>

#include "log/stats_report.h"

namespace kdw {

// The page of `report`; `logName` (UTF-8) names the log in the title. A figure above the
// largest signed 64-bit number is written as that number, as the CSV writes it, and `clamped`
// says so.
std::string statisticsHtml(const StatsReport& report, std::string_view logName,
                           bool* clamped = nullptr);

}  // namespace kdw
