#include "purge/held_signals.h"

#include "screen/termination.h"

namespace kdw {

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kTerminationSignals) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &previousMask_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previousFileSize_);
  // A signal that came before is the purge's to answer, between its steps.
  previousCheck_ = setPassCheck(nullptr);
}

HeldSignals::~HeldSignals() {
  setPassCheck(previousCheck_);
  sigaction(SIGXFSZ, &previousFileSize_, nullptr);
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool HeldSignals::terminationPending() {
  // One that came before the purge began has only set the flag.
  if (pendingTerminationSignal() != 0) return true;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal : kTerminationSignals)
    if (sigismember(&pending, signal) == 1) return true;
  return false;
}

}  // namespace kdw
