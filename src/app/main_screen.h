// The main screen: the session list and details panes over the user's screen,
// and the key loop that runs until Esc.
#pragma once

#include <ctime>

#include "log/log_model.h"
#include "screen/console.h"

namespace kdw {

// Entered with the log open and its days indexed in `log`. `today` is taken once by the
// caller; `follow` starts with follow mode on. Returns the exit status: 0 after Esc, 1 when an
// F9 rebuild finds no day. Closes the log's stream.
int runMainScreen(LogModel& log, const CursorType& userCursor, std::time_t today,
                  bool follow = false);

}  // namespace kdw
