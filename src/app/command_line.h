// The command line: the options, read before anything else, and the log's name.
#pragma once

#include <optional>
#include <string>

namespace kdw {

struct CommandLine {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  bool follow = false;  // --follow: the main screen starts in follow mode
  // The first argument that is no option; further ones are ignored.
  std::optional<std::string> logName;
};

// Options are known anywhere before "--", which makes every argument after it
// a name. Anything that is not an option (an unknown "-x" too) is a name.
CommandLine readCommandLine(int argc, char** argv);

}  // namespace kdw
