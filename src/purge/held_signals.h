// Termination signals held back, and a file-size limit made a failed write
// instead of the end of the process, while the purge changes files.
#pragma once

#include <signal.h>

#include "log/pass_check.h"

namespace kdw {

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // Whether a termination signal waits: held back now, or come before the purge began.
  static bool terminationPending();

 private:
  sigset_t previousMask_;
  struct sigaction previousFileSize_ {};
  PassCheck previousCheck_;
};

}  // namespace kdw
