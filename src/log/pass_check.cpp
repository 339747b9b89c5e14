/*
 * Keeps one check for the process and a flag for each thread that silences it there.
 */
#include "log/pass_check.h"

namespace kdw {
namespace {

PassCheck passCheck = nullptr;
thread_local bool leftToStarter = false;

}  // namespace

PassCheck setPassCheck(PassCheck check) {
  const PassCheck previous = passCheck;
  passCheck = check;
  return previous;
}

void checkPass() {
  if (passCheck && !leftToStarter) passCheck();
}

// Keeping the earlier value lets these nest: an inner one's end leaves the outer's silence.
PassCheckLeftToStarter::PassCheckLeftToStarter() : previous_(leftToStarter) {
  leftToStarter = true;
}

PassCheckLeftToStarter::~PassCheckLeftToStarter() { leftToStarter = previous_; }

}  // namespace kdw
