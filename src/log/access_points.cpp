/*
 * Keeps a sorted list of restart points within a byte budget: add() appends and thins, adopt()
 * swaps the whole list, before() searches it. The list is never empty, and bytes_ stays the summed
 * cost of its points.
 */
#include "log/access_points.h"

#include <algorithm>
#include <utility>

namespace kdw {

AccessPoints::AccessPoints(FileOffset spacing, std::size_t mostBytes)
    : points_(1), spacing_(spacing), mostBytes_(mostBytes), bytes_(costOf(points_[0])) {}

std::size_t AccessPoints::costOf(const AccessPoint& point) {
  return sizeof point + point.window.capacity();
}

void AccessPoints::add(AccessPoint point) {
  point.window.shrink_to_fit();
  bytes_ += costOf(point);
  points_.push_back(std::move(point));
  while (bytes_ > mostBytes_ && points_.size() > 2) thin();
}

void AccessPoints::thin() {
  std::size_t kept = 1;  // the start stays
  // Of points 0 to 4, those at 2 and 4 move to slots 1 and 2; kept never passes i, so nothing
  // unread is overwritten.
  for (std::size_t i = 2; i < points_.size(); i += 2) points_[kept++] = std::move(points_[i]);
  points_.resize(kept);
  // The vector's spare room counts too: give it back.
  points_.shrink_to_fit();
  bytes_ = 0;
  for (const AccessPoint& point : points_) bytes_ += costOf(point);
  spacing_ *= 2;
}

bool AccessPoints::adopt(std::vector<AccessPoint> points, FileOffset spacing) {
  std::size_t bytes = 0;
  for (AccessPoint& point : points) {
    point.window.shrink_to_fit();
    bytes += costOf(point);
  }
  // An empty list is refused too, since before() and due() read an end element unchecked.
  if (points.empty() || bytes > mostBytes_) return false;
  points_ = std::move(points);
  spacing_ = spacing;
  bytes_ = bytes;
  return true;
}

const AccessPoint& AccessPoints::before(FileOffset at) const {
  // With points at 0, 100 and 200, offset 100 finds 200 and steps back to 100.
  const auto after = std::upper_bound(points_.begin(), points_.end(), at,
                                      [](FileOffset o, const AccessPoint& p) { return o < p.out; });
  return after == points_.begin() ? points_.front() : *(after - 1);
}

}  // namespace kdw
