// The access points of one archive, kept while it is decompressed: one every `spacing` bytes
// of output or more, in order. Their memory has a ceiling: when they would pass it, every
// second point goes and the spacing doubles, so a log of any size (a decompression bomb too)
// keeps at most that much, and its points stay evenly spread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "log/stream_decoder.h"

namespace kdw {

class AccessPoints {
 public:
  // Starts with the archive's start as its one point.
  AccessPoints(FileOffset spacing, std::size_t mostBytes);

  // Whether a point at `out` would be kept: never a second one at the same place, which a
  // stretch decoded again (with a spacing of 0) would give.
  bool due(FileOffset out) const {
    return out > points_.back().out && out >= points_.back().out + spacing_;
  }
  void add(AccessPoint point);
  // The last point at or before `at`.
  const AccessPoint& before(FileOffset at) const;

  // Puts kept points, the archive's start first and in order, in place of these, with the
  // spacing they were kept at: false, leaving these, when they would pass the ceiling.
  bool adopt(std::vector<AccessPoint> points, FileOffset spacing);

  std::span<const AccessPoint> all() const { return points_; }
  FileOffset spacing() const { return spacing_; }
  std::size_t bytes() const { return bytes_; }

 private:
  static std::size_t costOf(const AccessPoint& point);
  void thin();

  std::vector<AccessPoint> points_;
  FileOffset spacing_;
  std::size_t mostBytes_;
  std::size_t bytes_ = 0;
};

}  // namespace kdw
