#include "app/log_follower.h"

#include <sys/stat.h>

#include <algorithm>

#include "log/day_index.h"
#include "log/log_source.h"

namespace kdw {
namespace {

// How the open log stands to what the index last read of it.
LogFollower::Change changeSinceIndexed(const LogModel& log) {
  const LogSource* source = log.stream.source();
  // An archive is not written to: there is nothing in it to follow.
  if (!source || log.stream.compressed()) return LogFollower::Change::None;
  const FileIdentity file = source->identity();
  const IndexEnd& end = log.days.indexEnd();
  if (end.valid && file.device == end.device && file.inode == end.inode &&
      file.size == end.fileSize)
    return LogFollower::Change::None;
  // A log written anew in place may be longer than it was: only its bytes tell.
  return logOnlyGrewSinceIndexed(log) ? LogFollower::Change::Grew : LogFollower::Change::Replaced;
}

}  // namespace

void LogFollower::start() {
  watch_ = std::make_unique<LogWatch>(log_.stream.name());
  last_.reset();
  due_ = false;
  look_ = true;
}

KeyWake LogFollower::wake() const {
  if (!watch_) return {};
  if (due_) {
    // The events that come meanwhile wait in the descriptor until the gap has passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*last_ + kGap - now_());
    return {-1, int(std::clamp<long long>(left.count(), 1, kGap.count()))};
  }
  return {watch_->fd(), watch_->pollMilliseconds()};
}

LogFollower::Change LogFollower::takeIn() {
  if (!watch_) return Change::None;
  // Events of other files in the log's directory wake the wait, but give nothing to look at.
  const bool concerned = watch_->drain();
  if (!concerned && !due_ && !look_ && watch_->pollMilliseconds() < 0) return Change::None;
  look_ = false;
  const Clock::time_point now = now_();
  if (last_ && now - *last_ < kGap) {
    due_ = true;
    return Change::None;
  }
  due_ = false;
  // A directory removed while the log was open still stands for the old one, which the open
  // log keeps alive: the name tells which one to watch. A log made in a directory made again
  // before its watch was is found by the look below.
  watch_->rewatchDirectory();
  const bool rotated = log_.stream.reopenIfReplaced();
  if (rotated) watch_->rewatchFile();
  Change change = changeSinceIndexed(log_);
  if (rotated) change = Change::Replaced;
  if (change == Change::None) return change;
  refreshDayIndexQuietly(log_);
  last_ = now;
  return change;
}

}  // namespace kdw
