/*
 * Connects the terminal, log messages and termination check, then runs start-up on one log and
 * exits with its status.
 */
#include <clocale>
#include <string_view>

#include "app/startup.h"
#include "log/log_messages.h"
#include "log/log_model.h"
#include "log/pass_check.h"
#include "screen/console.h"
#include "screen/terminal_console.h"
#include "screen/termination.h"

namespace {

void toConsole(std::string_view text) { kdw::console().message(text); }

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  auto terminal = kdw::makeTerminalConsole();
  kdw::setConsole(terminal.get());
  // The sink looks the console up at each message, so the console is set first.
  kdw::setLogMessageSink(toConsole);
  kdw::installSignalHandlers();
  kdw::setPassCheck(kdw::checkTermination);
  // The log lives from start-up to the way out.
  kdw::LogModel log;
  const int status = kdw::runStartup(argc, argv, log);
  // Detached before the return destroys the terminal object that toConsole writes through.
  kdw::setLogMessageSink(nullptr);
  return status;
}
