#include "app/startup.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/config_reader.h"
#include "app/help_text.h"
#include "app/main_screen.h"
#include "app/open_failure.h"
#include "app/printable_text.h"
#include "app/stats_command.h"
#include "log/day_index.h"
#include "log/index_cache.h"
#include "log/log_model.h"
#include "log/log_source.h"
#include "purge/purge.h"
#include "purge/purge_recovery.h"
#include "screen/console.h"
#include "screen/termination.h"

namespace kdw {
namespace {

constexpr char kBanner[] =
    "kdw2, a viewer for the log of the Orvex mailer\n\r"
    "Linux text-mode edition by the kdw2 developers\n\r"
    "\n\r"
    "Usage: KDW2 [<Orvex's log file>]\n\r"
    "Press any key";

// Every way out before the main screen gives the cursor back first.
int leave(LogModel& log, const CursorType& userCursor, int status) {
  VioSetCurType(&userCursor);
  log.stream.close();
  return status;
}

// --help and --version: answered on standard output, with no terminal needed.
int printAndEnd(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A full disk or a closed pipe is no success.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// "Creating index...Done" alone would leave the user to guess why kdw2 ended.
void reportNoDay(const std::string& path) {
  std::fflush(stdout);
  std::fprintf(stderr, "kdw2: %s: the log holds no day\n", printable(path).c_str());
}

}  // namespace

namespace {

// What the command line asks for that needs no screen: the status it ends with, or nothing.
std::optional<int> answerFirst(const CommandLine& commandLine) {
  if (commandLine.action == CommandLine::Action::Help) return printAndEnd(helpText());
  if (commandLine.action == CommandLine::Action::Version) return printAndEnd(versionText());
  // A command line misused ends with status 2, as it does for other commands.
  if (commandLine.unknownOption) {
    std::fprintf(stderr, "kdw2: unknown option '%s' (see kdw2 --help)\n",
                 printable(*commandLine.unknownOption).c_str());
    return 2;
  }
  if (!commandLine.error.empty()) {
    std::fprintf(stderr, "kdw2: %s\n", commandLine.error.c_str());
    return 1;
  }
  if (commandLine.action == CommandLine::Action::Stats) return runStatsCommand(commandLine);
  return std::nullopt;
}

// What names the log in a message: its one file, or each of the files shown as one.
std::string logLabel(const std::vector<LogName>& named) {
  std::string label;
  for (const LogName& name : named) label += (label.empty() ? "" : ", ") + name.path;
  return label;
}

// The log opened and indexed, with the kept index where there is one; false, said, when the
// log cannot be opened.
bool openAndIndex(LogModel& log, const std::vector<LogName>& named,
                  const std::optional<std::string>& cache) {
  std::size_t failed = 0;
  if (!log.stream.open(pathsOf(named), &failed)) {
    const int error = errno;
    // A log that cannot be opened is a failure, and says so with status 1.
    console().message("Error opening log file \"" + printable(named[failed].name) + "\"\n\r");
    reportOpenFailure(named[failed].path, error);
    readKey();
    return false;
  }
  // A kept index of the log leaves only what was appended since to read.
  if (cache && loadKeptIndex(log, *cache))
    refreshDayIndex(log);
  else
    buildDayIndex(log);
  // A signal during the indexing ends the process before anything is purged or drawn.
  checkTermination();
  // An archive cut short or spoilt is shown as far as it could be read.
  reportDamage(log.stream.source()->damage());
  if (cache) keepIndex(log, *cache);
  return true;
}

// The log indexed, and indexed again after each purge, until no purge is due: the status to
// end with, or nothing when the main screen is to show it.
std::optional<int> indexAndPurge(LogModel& log, const CursorType& userCursor,
                                 const std::vector<LogName>& named,
                                 const std::optional<std::string>& cache,
                                 const std::string& inTheWay) {
  bool purgeRefused = false;
  for (;;) {
    if (!openAndIndex(log, named, cache)) return leave(log, userCursor, 1);
    // What was read is shown, but a log that was not read whole is never cut.
    if (const int error = lastPassError(log)) {
      reportReadFailure(logLabel(named), error);
      purgeRefused = true;
    }
    if (log.days.count == 0) {
      reportNoDay(logLabel(named));
      return leave(log, userCursor, 1);
    }
    if (purgeRefused || !purgeApplies(settings().purgeAge, log.days)) return std::nullopt;
    // An archive or several files are only read: the purge says why it does not cut them.
    const std::string why = inTheWay.empty() ? neverPurged(log) : inTheWay;
    if (!why.empty()) {
      refusePurge(log.days, settings().purgeAge, why);
      return std::nullopt;
    }
    if (purgeLog(log, settings().purgeAge, named.front().path.c_str()) == PurgeOutcome::NotPurged)
      purgeRefused = true;
    // A signal during the purge ends the process only now, with the purge finished or undone.
    checkTermination();
  }
}

}  // namespace

int runStartup(int argc, char** argv, LogModel& log) {
  const CommandLine commandLine = readCommandLine(argc, argv);
  if (const std::optional<int> status = answerFirst(commandLine)) return *status;

  CursorType userCursor;
  VioGetCurType(&userCursor);
  CursorType hidden = userCursor;
  hidden.attribute = -1;
  VioSetCurType(&hidden);

  if (!readConfiguration("kdw.cfg")) return leave(log, userCursor, 1);
  const std::vector<LogName> named = chosenLogNames(commandLine, settings().logFileName);
  if (named.empty()) {
    console().message(kBanner);
    readKey();
    return leave(log, userCursor, 1);
  }
  for (const LogName& name : named)
    console().message("Opening \"" + printable(name.name) + "\"\n\r");
  // A file beside the log that the purge did not make keeps it from running. Only one plain
  // log is ever purged, so only one named alone can have a purge to finish or undo.
  const std::string inTheWay =
      named.size() == 1 ? recoverInterruptedPurge(named.front().path.c_str()) : std::string();
  // A signal during the recovery ends the process with the journal kept for the next start-up.
  checkTermination();

  const std::optional<std::string> cache = commandLine.noCache ? std::nullopt : indexCacheFolder();
  if (const std::optional<int> status = indexAndPurge(log, userCursor, named, cache, inTheWay))
    return *status;
  const int status = runMainScreen(log, userCursor, std::time(nullptr), commandLine.follow);
  // What F9 and follow mode took in since is kept too.
  if (cache) keepIndex(log, *cache);
  return status;
}

}  // namespace kdw
