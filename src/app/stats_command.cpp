#include "app/stats_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/config_reader.h"
#include "app/open_failure.h"
#include "app/printable_text.h"
#include "log/call_stats.h"
#include "log/day_index.h"
#include "log/index_cache.h"
#include "log/log_messages.h"
#include "log/log_model.h"
#include "log/log_source.h"
#include "log/stats_report.h"
#include "screen/cp866.h"
#include "screen/termination.h"
#include "views/stats_html.h"
#include "views/stats_text.h"

namespace kdw {
namespace {

void quiet(std::string_view) {}

int fail(const std::string& why) {
  std::fprintf(stderr, "kdw2: %s\n", why.c_str());
  return 1;
}

// Standard output keeps only the statistics: what start-up says on the way (the notes of the
// configuration reader) goes to standard error meanwhile.
class OutputToStderr {
 public:
  OutputToStderr() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~OutputToStderr() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  OutputToStderr(const OutputToStderr&) = delete;
  OutputToStderr& operator=(const OutputToStderr&) = delete;

 private:
  int saved_ = -1;
};

// The page's text in UTF-8, a line at a time, so that the line feeds stay line feeds.
std::string utf8Lines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out += cp866ToUtf8(text.substr(0, end));
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

// The log's statistics, counted in the pass that indexes them: the log is read once. Nothing,
// said on standard error, when they cannot be had.
// `newest` is set to the file that names the page: of several, the newest.
std::optional<StatsReport> countStatistics(LogModel& log, const std::vector<std::string>& paths,
                                           const CommandLine& commandLine, std::string& newest) {
  std::size_t failed = 0;
  if (!log.stream.open(paths, &failed)) {
    reportOpenFailure(paths[failed], errno);
    return std::nullopt;
  }
  // Each file of several is named in what is said of the log.
  std::string path;
  for (const std::string& name : log.stream.names()) path += (path.empty() ? "" : ", ") + name;
  setLogMessageSink(quiet);
  PassCount count(log.days);
  buildDayIndex(log, &count);
  checkTermination();
  // What an archive cut short or spoilt held up to its fault is counted.
  reportDamage(log.stream.source()->damage());
  if (const auto cache = commandLine.noCache ? std::nullopt : indexCacheFolder())
    keepIndex(log, *cache);
  // Statistics of a log that was not read whole would be wrong figures, given as right ones.
  if (const int error = lastPassError(log)) {
    reportReadFailure(path, error);
    return std::nullopt;
  }
  if (log.days.count == 0) {
    fail(printable(path) + ": the log holds no day");
    return std::nullopt;
  }
  // The last N dates, however many records a date that came back made of them.
  const std::uint32_t first =
      commandLine.days != 0 ? log.days.firstOfLastDates(commandLine.days) : 0;
  LogStats counted = count.finish(log, first);
  if (counted.readError != 0) {
    reportReadFailure(path, counted.readError);
    return std::nullopt;
  }
  if (counted.leftOut > 0)
    std::fprintf(stderr, "kdw2: %u day(s) left out: the date names no calendar day\n",
                 unsigned(counted.leftOut));
  if (counted.days.empty()) {
    fail(printable(path) + ": the log holds no day dated dd/mm/yy");
    return std::nullopt;
  }
  // The last day first, with its remote systems.
  DayStats last = count.dateStats(log, counted.days.back().date, first);
  newest = log.stream.name();
  log.stream.close();
  return makeStatsReport(std::move(counted), std::move(last), '0');
}

// The report on standard output in the form asked for; a full disk or a closed pipe is no
// success.
int writeStatistics(const StatsReport& report, const std::string& path,
                    const CommandLine& commandLine) {
  bool clamped = false;
  // A published page names the log by its file name alone: the folders are the machine's own.
  const std::string pageName = printable(std::filesystem::path(path).filename().string());
  const std::string out = commandLine.csv    ? statisticsCsv(report, &clamped)
                          : commandLine.html ? statisticsHtml(report, pageName, &clamped)
                                             : utf8Lines(statisticsText(report, false));
  if (clamped)
    std::fputs("kdw2: a total above 9223372036854775807 is written as that number\n", stderr);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  // A closed pipe is the reader's own doing, and goes unsaid as it does for other commands.
  if (errno != EPIPE) std::fprintf(stderr, "kdw2: standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int runStatsCommand(const CommandLine& commandLine) {
  std::vector<LogName> named;
  {
    const OutputToStderr aside;
    // Without kdw.cfg the defaults stand, and the notice that says so would be a second line
    // beside an error.
    if (access("kdw.cfg", F_OK) == 0 && !readConfiguration("kdw.cfg", ConfigNotes::Quiet))
      return fail("kdw.cfg holds a key that is not known");
    named = chosenLogNames(commandLine, settings().logFileName);
    if (named.empty()) return fail("no log: name one, or set LogFileName in kdw.cfg");
  }
  const std::vector<std::string> paths = pathsOf(named);
  LogModel log;
  std::string newest;
  const std::optional<StatsReport> report = countStatistics(log, paths, commandLine, newest);
  return report ? writeStatistics(*report, newest, commandLine) : 1;
}

}  // namespace kdw
