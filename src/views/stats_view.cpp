#include "views/stats_view.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "log/call_stats.h"
#include "screen/console.h"
#include "screen/termination.h"
#include "views/color_scheme.h"
#include "views/stats_text.h"

namespace kdw {

void StatsView::showStatistics(const char* date, char filter) {
  const auto start = std::chrono::steady_clock::now();
  bool framed = false;
  int shownPercent = -1;
  const LogStats log = countLog(0, [&](std::uint32_t done, std::uint32_t all) {
    checkTermination();
    if (std::chrono::steady_clock::now() - start < progressAfter) return;
    if (!framed) {
      open(colors().CLogAttr, colors().CLogBarAttr, kFrameDouble);
      framed = true;
    }
    const int percent = int(std::uint64_t(done) * 100 / all);
    if (percent == shownPercent) return;
    shownPercent = percent;
    moveTo(y1, x1 + 2);
    writeText((" Counting the calls " + std::to_string(percent) + "% ").c_str(),
              colors().CLogBarAttr);
    show();
    // No key is waited for while counting, and only a key wait would bring it to the terminal.
    console().flush();
  });
  if (framed) close();
  // With all lines the pass over the log has counted the shown day already, as countDate would.
  const auto counted = std::find_if(log.days.begin(), log.days.end(),
                                    [&](const DayStats& day) { return day.date == date; });
  const DayStats shown =
      filter == '0' && counted != log.days.end() ? *counted : countDate(date, filter);
  std::string page = statisticsText({date, filter, &shown, &log}, true);
  // The page is read from memory, no work file is written; an anonymous memory file, as the
  // pager reads through a descriptor.
  const int fd = memfd_create("kdw2-statistics", MFD_CLOEXEC);
  if (fd < 0) return;
  std::FILE* stream = fdopen(fd, "w+b");
  if (!stream) {
    ::close(fd);
    return;
  }
  if (std::fwrite(page.data(), 1, page.size(), stream) == page.size() && std::fflush(stream) == 0 &&
      std::fseek(stream, 0, SEEK_SET) == 0)
    view(0, stream);
  std::fclose(stream);
}

}  // namespace kdw
