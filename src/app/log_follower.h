// Follow mode: the main screen's key wait also wakes when the log changes, and what the mailer
// appended is taken in, at most a few times a second.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "log/log_model.h"
#include "log/log_watch.h"
#include "screen/console.h"

namespace kdw {

class LogFollower {
 public:
  using Clock = std::chrono::steady_clock;
  // The shortest time between two take-ins: a burst of appends is taken in at this pace.
  static constexpr std::chrono::milliseconds kGap{250};

  enum class Change {
    None,      // nothing to take in, or not yet
    Grew,      // the log only grew: the index was read on from where it ended
    Replaced,  // the log was cut, rewritten or rotated: the index was read again in full
  };

  // Follows the log of `log`: its stream is taken by name again after a rotation, and its index
  // is brought up to date.
  explicit LogFollower(LogModel& log, std::function<Clock::time_point()> now = Clock::now)
      : log_(log), now_(std::move(now)) {}

  // Starts watching the log stream's file by its name, and stops.
  void start();
  void stop() { watch_.reset(); }
  bool on() const { return watch_ != nullptr; }

  // What the key wait also waits for while the mode is on.
  KeyWake wake() const;
  // After a wake, or when the mode was turned on: follows a rotation, then takes in what
  // changed, unless the last take-in was less than kGap ago (then wake() tells when).
  Change takeIn();

 private:
  LogModel& log_;
  std::function<Clock::time_point()> now_;
  std::unique_ptr<LogWatch> watch_;
  std::optional<Clock::time_point> last_;  // the last take-in
  bool due_ = false;                       // a change waits for the gap to pass
  bool look_ = false;                      // look at the file whatever the events say
};

}  // namespace kdw
