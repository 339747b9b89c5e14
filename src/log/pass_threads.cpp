#include "log/pass_threads.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "log/pass_check.h"

namespace kdw {
namespace {

// How often the calling thread, done with its own chunks, looks at the pass check while the
// others finish theirs.
constexpr auto kCheckEvery = std::chrono::milliseconds(1);

// Holds back, while it lives, every signal but those that a thread's own fault raises: threads
// started meanwhile inherit the mask, so that a signal from outside reaches the thread that
// looks at the check. A fault's signal blocked would end the process without its handler.
class OutsideSignalsHeld {
 public:
  OutsideSignalsHeld() {
    sigset_t outside;
    sigfillset(&outside);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
      sigdelset(&outside, fault);
    pthread_sigmask(SIG_BLOCK, &outside, &previous_);
  }
  ~OutsideSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  OutsideSignalsHeld(const OutsideSignalsHeld&) = delete;
  OutsideSignalsHeld& operator=(const OutsideSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The chunks not yet taken, and what the threads report back.
class ChunkQueue {
 public:
  ChunkQueue(std::size_t chunks, const ChunkWork& work) : chunks_(chunks), work_(work) {}

  // Runs chunks until none is left or the pass is stopped.
  void take(unsigned worker) {
    for (std::size_t chunk; !stopped_ && (chunk = next_++) < chunks_;) work_(chunk, worker);
  }
  void stop() { stopped_ = true; }

  // A started thread's whole life: its chunks, then word that it is done.
  void help(unsigned worker) {
    const PassCheckLeftToStarter leftToStarter;
    try {
      take(worker);
    } catch (...) {
      stop();
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    --helping_;
    done_.notify_one();
  }
  // Counts a thread before it starts, so that the wait cannot miss it; uncounts one that
  // could not be started.
  void starting() {
    const std::lock_guard lock(mutex_);
    ++helping_;
  }
  void notStarted() {
    const std::lock_guard lock(mutex_);
    --helping_;
  }

  // Waits for the started threads, looking at the pass check meanwhile.
  void waitForHelpers() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (done_.wait_for(lock, kCheckEvery, [this] { return helping_ == 0; })) break;
      }
      checkPass();
    }
  }
  void rethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  const std::size_t chunks_;
  const ChunkWork& work_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  unsigned helping_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

unsigned usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? unsigned(count) : 1;
}

void runChunks(std::size_t chunks, unsigned threads, const ChunkWork& work) {
  ChunkQueue queue(chunks, work);
  // Declared after the queue, so that they are joined before it goes.
  std::vector<std::jthread> helpers;
  try {
    {
      const OutsideSignalsHeld held;
      for (unsigned worker = 1; worker < threads && worker < chunks; ++worker) {
        queue.starting();
        try {
          helpers.emplace_back([&queue, worker] { queue.help(worker); });
        } catch (const std::system_error&) {
          queue.notStarted();  // its chunks are left to the threads that run
          break;
        }
      }
    }
    queue.take(0);
    queue.waitForHelpers();
  } catch (...) {
    queue.stop();
    throw;
  }
  queue.rethrowFailure();
}

}  // namespace kdw
