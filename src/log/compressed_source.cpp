/*
 * Serves reads at any offset of an archive's decompressed bytes. A read is answered from the ring
 * where it can be; otherwise the decoder is set down at an access point or left where it stands,
 * and steps forward until the ring holds the offset. Each step moves the ring and pos_ together,
 * and may keep a new point or settle the end.
 */
#include "log/compressed_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kdw {

FileOffset CompressedSource::spacingOf(Compression format) {
  switch (format) {
    // 4 MiB of inflate is a few milliseconds; closer points would cost their windows.
    case Compression::Gzip: return FileOffset(4) << 20;
    // A block start costs a few bytes, and a bzip2 block takes about 20 ms to decode.
    case Compression::Bzip2: return 0;
    default: return FileOffset(1) << 20;
  }
}

CompressedSource::CompressedSource(int fd, std::string name, Compression format,
                                   std::unique_ptr<StreamDecoder> decoder)
    : fd_(fd),
      name_(std::move(name)),
      format_(format),
      decoder_(std::move(decoder)),
      history_(kHistoryBytes),
      points_(spacingOf(format), kPointBytes) {
  history_.reset(0);
}

CompressedSource::~CompressedSource() {
  // The decoder reads through fd_, so it goes before the descriptor is closed.
  decoder_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void CompressedSource::rest() {
  decoder_.reset();
  history_.release();
  // With placed_ false, the next read that needs the decoder enters at a point before it steps.
  placed_ = false;
}

SourceRead CompressedSource::read(FileOffset at, char* buffer, std::size_t n) {
  if (at < 0 || n == 0) return {.error = EINVAL};
  if (ended_ && at >= end_) return {};
  if (!decoder_) {
    decoder_ = makeDecoder(format_, fd_);
    if (!decoder_) return {.error = ENOMEM};
  }
  if (!history_.holds(at)) {
    if (const int error = position(at)) return {.error = error};
  }
  // A far target can outlast these steps; the read then returns `again`, and a repeated call goes
  // on from pos_.
  for (int step = 0; step < kStepsPerRead; ++step) {
    if (history_.holds(at)) return {.size = history_.copy(at, buffer, n)};
    if (ended_ && pos_ >= end_) return {};
    if (const int error = decodeStep()) return {.error = error};
  }
  if (history_.holds(at)) return {.size = history_.copy(at, buffer, n)};
  return ended_ && pos_ >= end_ ? SourceRead{} : SourceRead{.again = true};
}

int CompressedSource::position(FileOffset at) {
  const AccessPoint& best = points_.before(at);
  // Behind the ring, or a point ahead of the decoder is nearer than what lies between.
  if (!placed_ || at < pos_ || best.out > pos_) return enter(best);
  return 0;
}

int CompressedSource::enter(const AccessPoint& point) {
  placed_ = false;
  if (const int error = decoder_->enter(point)) return error;
  placed_ = true;
  pos_ = point.out;
  // The window is the output just before the point, so the ring starts that much earlier and ends
  // at pos_ once it is appended.
  history_.reset(point.out - FileOffset(point.window.size()));
  history_.append(point.window.data(), point.window.size());
  return 0;
}

int CompressedSource::decodeStep() {
  std::size_t room;
  unsigned char* to = history_.space(kStepBytes, room);
  const DecodeStep step = decoder_->step(to, room);
  // Returns before anything is committed, so a failed read is not taken for the archive's end.
  if (step.outcome == DecodeStep::Outcome::Failed) return step.error;
  history_.commit(step.produced);
  pos_ += FileOffset(step.produced);
  frontier_ = std::max(frontier_, pos_);
  switch (step.outcome) {
    case DecodeStep::Outcome::More: keepPoint(); break;
    case DecodeStep::Outcome::Damaged:
      // The first fault found names the archive's damage; the bytes before it stand.
      if (damage_.empty()) damage_ = name_ + ": " + step.reason;
      [[fallthrough]];
    case DecodeStep::Outcome::End:
      ended_ = true;
      end_ = pos_;
      frontier_ = pos_;
      break;
    case DecodeStep::Outcome::Failed: break;
  }
  return 0;
}

void CompressedSource::keepPoint() {
  if (!points_.due(pos_)) return;
  AccessPoint point;
  if (!decoder_->pointHere(point)) return;
  point.out = pos_;
  // A fresh point needs no earlier output to decode from, so it is stored without a window.
  if (!point.fresh) point.window = history_.last(decoder_->windowWanted());
  points_.add(std::move(point));
}

SourceSize CompressedSource::size() const { return {ended_ ? end_ : frontier_, ended_}; }

FileIdentity CompressedSource::identity() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {};
  return identityOf(st);
}

}  // namespace kdw
