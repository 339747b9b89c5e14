// A block read that fails with EIO from a given offset on, as a bad stretch of a
// disk does, put in the line reader's place for as long as the object lives.
#pragma once

#include <sys/types.h>

#include "log/line_reader.h"

namespace kdw::test {

class FailingRead {
 public:
  // Reads at or after `from` fail, `times` times in all (then they read again).
  explicit FailingRead(off_t from, int times = 1 << 30);
  ~FailingRead();
  FailingRead(const FailingRead&) = delete;
  FailingRead& operator=(const FailingRead&) = delete;

  // How many reads failed.
  static int failed();

 private:
  BlockRead previous_;
};

}  // namespace kdw::test
