#include "support/log_lines.h"

namespace kdw::test {

std::string logLine(std::string_view date, std::string_view time, char digit,
                    std::string_view message, std::string_view end) {
  std::string line;
  line.append(date).append(" ").append(time).append(" [").append(1, digit).append(",ABC] ");
  return line.append(message).append(end);
}

std::string logLine(std::string_view date, char digit, std::string_view message) {
  return logLine(date, "10:11:12", digit, message);
}

}  // namespace kdw::test
