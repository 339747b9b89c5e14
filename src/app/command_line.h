// The command line: the options, read before anything else, and the log's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kdw {

struct CommandLine {
  enum class Action { Run, Help, Version, Stats };
  Action action = Action::Run;
  bool follow = false;   // --follow: the main screen starts in follow mode
  bool noCache = false;  // --no-cache: no kept index is read or written
  // The arguments that are no options: the log, or several files shown as one.
  std::vector<std::string> logNames;
  bool csv = false;        // --stats writes one CSV row a day
  bool html = false;       // --stats writes an HTML page
  std::uint32_t days = 0;  // --stats counts only the log's last days; 0 for all of them
  std::string error;       // what is wrong with the options, when something is
  // The first argument before "--" that starts with '-' and is no option: a mistyped option,
  // never taken as the log's name.
  std::optional<std::string> unknownOption;
};

// Options are known anywhere before "--", which makes every argument after it
// a name. Before it, an argument that starts with '-' is an option or unknown; a lone "-"
// is a name.
CommandLine readCommandLine(int argc, char** argv);

// The log to open: as the user named it, for the messages, and the path opened.
struct LogName {
  std::string name;
  std::string path;
};
// The command line's logs, else kdw.cfg's LogFileName (`configured`), whose leading blanks are
// passed over; an argument is taken as it stands. None when neither names one.
std::vector<LogName> chosenLogNames(const CommandLine& commandLine,
                                    const std::optional<std::string>& configured);
// The paths to open, in the order named.
std::vector<std::string> pathsOf(const std::vector<LogName>& named);

}  // namespace kdw
