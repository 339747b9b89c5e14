/*
 * Lets a long search ask between blocks whether it must stop, and has it show its progress at a
 * limited rate. The watch notes its start time when built, and stopped compares the clock with it;
 * both clock and keys are reached through one shared set of hooks.
 */
#include "views/search_watch.h"

#include <chrono>

#include "screen/console.h"
#include "screen/termination.h"

namespace kdw {
namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keys typed during a search other than Esc are dropped: none of them means anything there.
bool consoleEscape() {
  KeyInfo key;
  bool escape = false;
  while (console().pollKeyboard(&key)) escape = escape || key.charCode == kKeyEsc;
  return escape;
}

SearchHooks& hooks() {
  static SearchHooks h{steadySeconds, consoleEscape};
  return h;
}

}  // namespace

SearchHooks& searchHooks() { return hooks(); }

void resetSearchHooks() { hooks() = SearchHooks{steadySeconds, consoleEscape}; }

SearchWatch::SearchWatch() : started_(searchHooks().seconds()) {}

bool SearchWatch::stopped(const std::function<void()>& showProgress) {
  checkTermination();
  const double now = searchHooks().seconds();
  // The keys are not polled before this point, so an early Esc waits in the queue until the first
  // look.
  if (now - started_ < kQuietSeconds) return false;
  if (drawn_ < 0 || now - drawn_ >= kRedrawSeconds) {
    drawn_ = now;
    showProgress();
  }
  return searchHooks().escapePressed();
}

}  // namespace kdw
