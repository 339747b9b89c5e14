#include "support/failing_read.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kdw::test {
namespace {

// Atomic: the threads of a pass read at once.
off_t gFrom = 0;
std::atomic<int> gLeft = 0;
std::atomic<int> gFailed = 0;

// One of the failures left, when there is one.
bool takeFailure() {
  int left = gLeft;
  while (left > 0 && !gLeft.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

// As a file with a bad place reads: the bytes before it, then an error.
ssize_t readOrFail(int fd, void* bytes, std::size_t size, off_t at) {
  if (at >= gFrom && takeFailure()) {
    ++gFailed;
    errno = EIO;
    return -1;
  }
  if (gLeft > 0 && at + off_t(size) > gFrom) size = std::size_t(gFrom - at);
  return pread(fd, bytes, size, at);
}

}  // namespace

FailingRead::FailingRead(off_t from, int times) {
  gFrom = from;
  gLeft = times;
  gFailed = 0;
  previous_ = setBlockRead(readOrFail);
}

FailingRead::~FailingRead() { setBlockRead(previous_); }

int FailingRead::failed() { return gFailed; }

}  // namespace kdw::test
