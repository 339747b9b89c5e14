#include "log/compressed_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "log/gzip_decoder.h"
#include "log/kept_file.h"

namespace kdw {
namespace {

// A kept reason is one of the decoders' own: a text from a file is never printed.
const char* knownReason(const std::string& text) {
  for (const char* reason : {kCutShort, kBadChecksum, kCorrupt, kCorruptOrBadChecksum, kGarbage,
                             kTooLarge, kUnsupported})
    if (text == reason) return reason;
  return nullptr;
}

// One point on its own: a start at a byte edge needs nothing more; a point inside a gzip member
// its window, inside a bzip2 stream its block size.
bool pointIsWhole(const AccessPoint& p, Compression format) {
  if (p.fresh)
    return p.bit % 8 == 0 && p.check == 0 && p.memberOut == 0 && p.level == 0 && p.window.empty();
  if (format == Compression::Gzip)
    return p.level == 0 && p.memberOut <= std::uint64_t(p.out) &&
           p.window.size() == std::min<std::size_t>(GzipDecoder::kWindow, std::size_t(p.out));
  return format == Compression::Bzip2 && p.level >= 1 && p.level <= 9 && p.memberOut == 0 &&
         p.window.empty();
}

}  // namespace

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
  decoder_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void CompressedSource::rest() {
  decoder_.reset();
  history_.release();
  placed_ = false;
}

SourceRead CompressedSource::read(FileOffset at, char* buffer, std::size_t n) {
  if (at < 0 || n == 0) return {.error = EINVAL};
  if (ended_ && at >= end_) return {};
  // The first bytes (a check of the log's start, a history's first-date look) need no decode.
  if (at < FileOffset(first_.size())) {
    const std::size_t n0 = std::min(n, first_.size() - std::size_t(at));
    std::copy_n(first_.data() + at, n0, buffer);
    return {.size = n0};
  }
  if (!decoder_) {
    decoder_ = makeDecoder(format_, fd_);
    if (!decoder_) return {.error = ENOMEM};
  }
  if (!history_.holds(at)) {
    if (const int error = position(at)) return {.error = error};
  }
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
  history_.reset(point.out - FileOffset(point.window.size()));
  history_.append(point.window.data(), point.window.size());
  return 0;
}

int CompressedSource::decodeStep() {
  std::size_t room;
  unsigned char* to = history_.space(kStepBytes, room);
  const DecodeStep step = decoder_->step(to, room);
  if (step.outcome == DecodeStep::Outcome::Failed) return step.error;
  history_.commit(step.produced);
  pos_ += FileOffset(step.produced);
  frontier_ = std::max(frontier_, pos_);
  keepFirst();
  switch (step.outcome) {
    case DecodeStep::Outcome::More: keepPoint(); break;
    case DecodeStep::Outcome::Damaged:
      // The first fault found names the archive's damage; the bytes before it stand.
      if (damage_.empty()) {
        damage_ = name_ + ": " + step.reason;
        reason_ = step.reason;
      }
      [[fallthrough]];
    case DecodeStep::Outcome::End: {
      ended_ = true;
      end_ = pos_;
      frontier_ = pos_;
      const std::vector<unsigned char> last = history_.last(KeptPoints::kKnownBytes);
      last_.assign(last.begin(), last.end());
      break;
    }
    case DecodeStep::Outcome::Failed: break;
  }
  return 0;
}

void CompressedSource::keepPoint() {
  if (!points_.due(pos_)) return;
  AccessPoint point;
  if (!decoder_->pointHere(point)) return;
  point.out = pos_;
  if (!point.fresh) point.window = history_.last(decoder_->windowWanted());
  points_.add(std::move(point));
  adopted_ = false;
}

void CompressedSource::keepFirst() {
  const auto want = std::size_t(std::min<FileOffset>(pos_, KeptPoints::kKnownBytes));
  const auto from = FileOffset(first_.size());
  if (first_.size() >= want || !history_.holds(from)) return;
  first_.resize(want);
  history_.copy(from, first_.data() + from, want - std::size_t(from));
}

KeptPoints CompressedSource::keptPoints() const {
  KeptPoints kept;
  kept.format = format_;
  kept.file = identity();
  const std::size_t known =
      std::size_t(std::min<FileOffset>(kept.file.size, KeptPoints::kKnownBytes));
  kept.head = kept::bytesAt(fd_, 0, known);
  kept.tail = kept::bytesAt(fd_, kept.file.size - FileOffset(known), known);
  kept.size = size().bytes;
  kept.complete = ended_;
  kept.first = first_;
  kept.last = last_;
  kept.damage = reason_ ? reason_ : "";
  kept.spacing = points_.spacing();
  kept.points.assign(points_.all().begin(), points_.all().end());
  return kept;
}

bool CompressedSource::pointsHoldTogether(const KeptPoints& kept) const {
  const std::vector<AccessPoint>& points = kept.points;
  if (points.empty() || points[0].out != 0 || !points[0].fresh || points[0].bit != 0) return false;
  const std::uint64_t bits = std::uint64_t(kept.file.size) * 8;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const AccessPoint& p = points[i];
    if (!pointIsWhole(p, format_) || p.out > kept.size || p.bit >= bits) return false;
    if (i > 0 && (p.out <= points[i - 1].out || p.bit <= points[i - 1].bit)) return false;
  }
  // A spacing past the decoded size keeps no more points; a larger one would overflow.
  return kept.spacing >= spacingOf(format_) &&
         kept.spacing <= 2 * std::max(kept.size, spacingOf(format_));
}

bool CompressedSource::adoptPoints(KeptPoints kept) {
  const FileIdentity file = identity();
  const std::size_t known = std::size_t(std::min<FileOffset>(file.size, KeptPoints::kKnownBytes));
  const char* reason = kept.damage.empty() ? nullptr : knownReason(kept.damage);
  if (kept.format != format_ || kept.file != file || (!kept.damage.empty() && !reason) ||
      (reason && !kept.complete) || !pointsHoldTogether(kept))
    return false;
  // What this source already decoded of the archive must agree with what was kept.
  if (kept.size < frontier_ || (ended_ && (!kept.complete || kept.size != end_))) return false;
  const std::size_t lastBytes =
      kept.complete ? std::size_t(std::min<FileOffset>(kept.size, KeptPoints::kKnownBytes)) : 0;
  if (kept.first.size() != std::size_t(std::min<FileOffset>(kept.size, KeptPoints::kKnownBytes)) ||
      kept.last.size() != lastBytes || kept.head.size() != known || kept.tail.size() != known ||
      kept::bytesAt(fd_, 0, known) != kept.head ||
      kept::bytesAt(fd_, file.size - FileOffset(known), known) != kept.tail)
    return false;
  if (!points_.adopt(std::move(kept.points), kept.spacing)) return false;
  frontier_ = kept.size;
  first_ = std::move(kept.first);
  ended_ = kept.complete;
  if (ended_) {
    end_ = kept.size;
    // The last bytes are in the ring, so that a look at the archive's end (a join's line end)
    // decodes nothing.
    last_ = std::move(kept.last);
    placed_ = false;
    history_.reset(end_ - FileOffset(last_.size()));
    history_.append(reinterpret_cast<const unsigned char*>(last_.data()), last_.size());
  }
  if (reason && !reason_) {
    reason_ = reason;
    damage_ = name_ + ": " + reason;
  }
  adopted_ = true;
  return true;
}

SourceSize CompressedSource::size() const { return {ended_ ? end_ : frontier_, ended_}; }

FileIdentity CompressedSource::identity() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {};
  return identityOf(st);
}

}  // namespace kdw
