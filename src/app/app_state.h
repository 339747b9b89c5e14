// Settings and choices of the application that live from start-up to exit.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace kdw {

struct Settings {
  std::optional<std::string> logFileName;  // from LogFileName; the command line takes precedence
  std::uint16_t purgeAge = 0;              // days the log keeps; 0 keeps everything
};
Settings& settings();

}  // namespace kdw
