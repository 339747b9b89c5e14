#include "app/startup.h"

#include <algorithm>
#include <string>

#include "app/app_state.h"
#include "app/config_reader.h"
#include "app/main_screen.h"
#include "app/purge.h"
#include "log/day_index.h"
#include "log/log_stream.h"
#include "log/session_table.h"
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
int leave(const CursorType& userCursor, int status) {
  VioSetCurType(&userCursor);
  closeLogStream();
  return status;
}

std::string withoutLeadingBlanks(const std::string& name) {
  return name.substr(std::min(name.find_first_not_of(' '), name.size()));
}

}  // namespace

int runStartup(int argc, char** argv) {
  CursorType userCursor;
  VioGetCurType(&userCursor);
  CursorType hidden = userCursor;
  hidden.attribute = -1;
  VioSetCurType(&hidden);

  if (!readConfiguration("kdw.cfg")) return leave(userCursor, 1);
  lineFilter() = '0';

  if (argc < 2 && !settings().logFileName) {
    console().message(kBanner);
    readKey();
    return leave(userCursor, 1);
  }
  const std::string name = argc >= 2 ? argv[1] : *settings().logFileName;
  console().message("Opening \"" + name + "\"\n\r");
  // Blanks before a configured name are passed over; an argument is taken as it stands.
  const std::string path = argc >= 2 ? name : withoutLeadingBlanks(name);
  recoverInterruptedPurge(path.c_str());

  bool purgeRefused = false;
  for (;;) {
    if (!openLogStream(path.c_str())) {
      // A log that cannot be opened is a failure, and says so with status 1.
      console().message("Error opening log file \"" + name + "\"\n\r");
      readKey();
      return leave(userCursor, 1);
    }
    dayCount() = buildDayIndex();
    // A signal during the indexing ends the process before anything is purged or drawn.
    checkTermination();
    if (dayCount() == 0) return leave(userCursor, 1);
    if (purgeRefused || !purgeApplies(settings().purgeAge, dayCount())) break;
    if (purgeLog(settings().purgeAge, path.c_str()) == PurgeOutcome::NotPurged) purgeRefused = true;
    // A signal during the purge ends the process only now, with the purge finished or undone.
    checkTermination();
  }
  return runMainScreen(userCursor, std::time(nullptr));
}

}  // namespace kdw
