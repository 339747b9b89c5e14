/*
 * Turns argv into a CommandLine, and that into the list of logs to open. readCommandLine makes one
 * pass: an option found in the table changes the line through its apply function, and the other
 * arguments are sorted by the branches after it. It prints nothing and leaves mistakes in error
 * and unknownOption for the caller. chosenLogNames then falls back on the configured name when no
 * log was given.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kdw {
namespace {

struct Option {
  std::string_view shortName;
  std::string_view longName;
  void (*apply)(CommandLine&);
};

// The first of --help, --version and --stats decides.
void choose(CommandLine& line, CommandLine::Action action) {
  // Run doubles as "nothing chosen yet", so with --stats --help the action stays Stats.
  if (line.action == CommandLine::Action::Run) line.action = action;
}

constexpr Option kOptions[] = {
    {"-h", "--help", [](CommandLine& line) { choose(line, CommandLine::Action::Help); }},
    {"-V", "--version", [](CommandLine& line) { choose(line, CommandLine::Action::Version); }},
    {"-f", "--follow", [](CommandLine& line) { line.follow = true; }},
    {"", "--stats", [](CommandLine& line) { choose(line, CommandLine::Action::Stats); }},
    {"", "--csv", [](CommandLine& line) { line.csv = true; }},
    {"", "--html", [](CommandLine& line) { line.html = true; }},
    {"", "--no-cache", [](CommandLine& line) { line.noCache = true; }},
};

// The number of days after --days: 1 or more, in decimal digits only.
void readDays(CommandLine& line, const char* value) {
  const std::string_view text = value ? value : "";
  std::uint32_t days = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), days);
  // from_chars takes no sign or leading blank for an unsigned number and stops at the first other
  // character: "7d" leaves end before the "d" and is refused, as is a number too large for 32
  // bits.
  if (text.empty() || failed != std::errc() || end != text.data() + text.size() || days == 0)
    line.error = "--days takes a number of days, 1 or more";
  else
    line.days = days;
}

const Option* findOption(std::string_view arg) {
  // An empty shortName marks an option with no short form; without the check an empty argument
  // would match --stats.
  for (const Option& option : kOptions)
    if ((!option.shortName.empty() && arg == option.shortName) || arg == option.longName)
      return &option;
  return nullptr;
}

}  // namespace

CommandLine readCommandLine(int argc, char** argv) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const Option* option = optionsEnded ? nullptr : findOption(arg);
    if (option) {
      option->apply(line);
    } else if (!optionsEnded && arg == "--days") {
      // The next argument is used up whatever it looks like: --days --csv reports "--csv" as a bad
      // number and leaves csv unset.
      readDays(line, i + 1 < argc ? argv[++i] : nullptr);
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (!line.unknownOption) line.unknownOption = std::string(arg);
    } else {
      line.logNames.emplace_back(arg);
    }
  }
  // Checked after the loop because the options may come in any order. A message set here replaces
  // the one from readDays.
  if (line.action == CommandLine::Action::Run && (line.csv || line.html || line.days != 0))
    line.error = "--csv, --html and --days go with --stats";
  else if (line.csv && line.html)
    line.error = "--csv and --html are two forms of --stats: choose one";
  return line;
}

std::vector<LogName> chosenLogNames(const CommandLine& commandLine,
                                    const std::optional<std::string>& configured) {
  std::vector<LogName> names;
  for (const std::string& name : commandLine.logNames) names.push_back({name, name});
  if (names.empty() && configured) {
    const std::string& name = *configured;
    // For a name of blanks only, find_first_not_of gives npos; min turns it into the size, so that
    // substr returns an empty path instead of throwing.
    names.push_back({name, name.substr(std::min(name.find_first_not_of(' '), name.size()))});
  }
  return names;
}

std::vector<std::string> pathsOf(const std::vector<LogName>& named) {
  std::vector<std::string> paths;
  paths.reserve(named.size());
  for (const LogName& name : named) paths.push_back(name.path);
  return paths;
}

}  // namespace kdw
