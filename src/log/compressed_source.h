// A log that is an archive (gzip, xz, zstd or bzip2), read at any offset without unpacking it
// to disk or into memory. The first pass decompresses it from its start and keeps access
// points on the way (AccessPoints); a read behind the decoder starts again from the last point
// before it, a read ahead of it decodes forward. The last MiB decoded is kept (OutputHistory),
// so that stepping back a block, or reading a line again, costs a copy.
//
// Memory stays the same whatever the archive holds: the ring, the points' ceiling, the input
// block and the library's own state, which a memory limit bounds for xz and zstd (an archive
// that wants more is reported as damaged, not unpacked).
//
// Each read decodes at most kStepsPerRead steps of about 128 KiB out or 64 KiB in. A damaged
// archive (cut short, a bad checksum, garbage after it) reads up to where the fault was found,
// then ends, with damage() saying why.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "log/access_points.h"
#include "log/log_source.h"
#include "log/output_history.h"
#include "log/stream_decoder.h"

namespace kdw {

class CompressedSource final : public LogSource {
 public:
  static constexpr std::size_t kHistoryBytes = 1 << 20;
  static constexpr std::size_t kStepBytes = std::size_t{128} * 1024;
  static constexpr int kStepsPerRead = 16;
  // The points' ceiling, windows included: 64 gzip points of 32 KiB.
  static constexpr std::size_t kPointBytes = 2 << 20;

  // The first output bytes between two points, by format: a gzip point costs its window, the
  // others next to nothing (and come only at block, stream or frame starts).
  static FileOffset spacingOf(Compression format);

  // Reads the archive open at `fd`, which the source owns and closes; `name` names it in the
  // damage text.
  CompressedSource(int fd, std::string name, Compression format,
                   std::unique_ptr<StreamDecoder> decoder);
  ~CompressedSource() override;
  CompressedSource(const CompressedSource&) = delete;
  CompressedSource& operator=(const CompressedSource&) = delete;

  SourceRead read(FileOffset at, char* buffer, std::size_t n) override;
  // The bytes decompressed so far; complete once the decoder reached the end.
  SourceSize size() const override;
  bool compressed() const override { return true; }
  std::string damage() const override { return damage_; }
  FileIdentity identity() const override;
  // The decoder and the ring go; the points, the size and the damage stay.
  void rest() override;

  Compression format() const { return format_; }
  // What a kept index would store to enter the archive again without a first pass.
  std::span<const AccessPoint> points() const { return points_.all(); }

 private:
  // Sets the decoder down at the best place from which to reach `at`.
  int position(FileOffset at);
  int enter(const AccessPoint& point);
  // One decoder step into the ring: moves pos_, keeps a point where one is due, and notes
  // the end. The errno value of a failed read, else 0.
  int decodeStep();
  void keepPoint();

  int fd_;
  std::string name_;
  Compression format_;
  std::unique_ptr<StreamDecoder> decoder_;
  OutputHistory history_;
  AccessPoints points_;
  bool placed_ = false;      // the decoder stands at pos_ (an entry that failed leaves it astray)
  FileOffset pos_ = 0;       // the offset of the decoder's next byte (history_.end())
  FileOffset frontier_ = 0;  // the most ever decoded
  bool ended_ = false;       // the end (or the damage) was found, at end_
  FileOffset end_ = 0;
  std::string damage_;
};

}  // namespace kdw
