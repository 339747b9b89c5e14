// What every fuzz target sets up around one input: a fresh in-memory console,
// every process-wide setting at its default, and a scratch directory of the
// process's own as the current directory (the configuration reader opens its
// file by name, the report writes its work file there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "log/log_model.h"
#include "screen/memory_console.h"

namespace kdw::fuzz {

class FuzzHarness {
 public:
  FuzzHarness();
  ~FuzzHarness();
  FuzzHarness(const FuzzHarness&) = delete;
  FuzzHarness& operator=(const FuzzHarness&) = delete;

  MemoryConsole& screen() { return *console_; }
  // The log model of this input.
  LogModel& log() { return *log_; }

  // Writes the bytes to `name` in the scratch directory; false when it cannot.
  static bool writeFile(const char* name, const std::uint8_t* data, std::size_t size);

 private:
  // The console lives for one input only: what it collects never piles up over a run.
  std::unique_ptr<MemoryConsole> console_;
  std::unique_ptr<LogModel> log_;
  int previousDirectory_ = -1;
};

// The log model of the input in progress, for the checks a target keeps beside its entry.
LogModel& fuzzLog();

// Stops the run when an invariant does not hold, so that the fuzzer (or the
// corpus replay) reports the input that broke it.
void require(bool holds, const char* what);

}  // namespace kdw::fuzz
