// A block read that fails with EIO from a given offset on, as a file with a bad
// stretch reads (the bytes before it come first, in a short read), put in the
// line reader's place for as long as the object lives.
#pragma once

#include <sys/types.h>

#include "log/plain_file_source.h"

namespace kdw::test {

class FailingRead {
 public:
  // Reads from `from` on fail, `times` times in all (then they read again).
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
