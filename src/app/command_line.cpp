#include "app/command_line.h"

#include <string_view>

namespace kdw {
namespace {

struct Option {
  std::string_view shortName;
  std::string_view longName;
  void (*apply)(CommandLine&);
};

// The first of --help and --version decides.
void choose(CommandLine& line, CommandLine::Action action) {
  if (line.action == CommandLine::Action::Run) line.action = action;
}

constexpr Option kOptions[] = {
    {"-h", "--help", [](CommandLine& line) { choose(line, CommandLine::Action::Help); }},
    {"-V", "--version", [](CommandLine& line) { choose(line, CommandLine::Action::Version); }},
    {"-f", "--follow", [](CommandLine& line) { line.follow = true; }},
};

const Option* findOption(std::string_view arg) {
  for (const Option& option : kOptions)
    if (arg == option.shortName || arg == option.longName) return &option;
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
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!line.logName) {
      line.logName = std::string(arg);
    }
  }
  return line;
}

}  // namespace kdw
