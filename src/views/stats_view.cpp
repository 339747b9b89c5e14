#include "views/stats_view.h"

#include <cstdio>
#include <string>
#include <utility>

#include "log/call_stats.h"
#include "log/file_system.h"
#include "log/kept_stats.h"
#include "log/stats_report.h"
#include "screen/console.h"
#include "views/color_scheme.h"
#include "views/search_watch.h"
#include "views/stats_text.h"

namespace kdw {

void StatsView::showStatistics(LogModel& log, const char* date, char filter) {
  SearchWatch watch;
  bool framed = false;
  std::uint32_t done = 0;
  std::uint32_t all = 0;
  const auto showProgress = [&] {
    if (!framed) {
      open(colors().CLogAttr, colors().CLogBarAttr, kFrameDouble);
      framed = true;
    }
    const int percent = all > 0 ? int(std::uint64_t(done) * 100 / all) : 0;
    moveTo(y1, x1 + 2);
    writeText((" Counting the calls " + std::to_string(percent) + "%  Esc stops ").c_str(),
              colors().CLogBarAttr);
    show();
    // No key is waited for while counting, and only a key wait would bring it to the terminal.
    console().flush();
  };
  // Only the runs that the totals kept in the model do not settle are read.
  const TotalsCount count = countTotals(
      log,
      [&](std::uint32_t counted, std::uint32_t runs) {
        done = counted;
        all = runs;
      },
      [&] { return watch.stopped(showProgress); });
  if (framed) close();
  if (count.stopped) return;
  // The shown day is counted again through the filter, with its remote systems, which the
  // totals keep only together.
  const std::string page = statisticsText(
      makeStatsReport(statsOfTotals(log, count), countDate(log, date, filter), filter), true);
  // The page is read from memory, no work file is written; an anonymous memory file, as the
  // pager reads through a descriptor.
  std::FILE* stream = memoryFile("kdw2-statistics");
  if (!stream) return;
  if (std::fwrite(page.data(), 1, page.size(), stream) == page.size() && std::fflush(stream) == 0 &&
      std::fseek(stream, 0, SEEK_SET) == 0)
    view(0, stream);
  std::fclose(stream);
}

}  // namespace kdw
