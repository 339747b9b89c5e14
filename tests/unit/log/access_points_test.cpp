// The access points' memory ceiling: past it every second point goes and the spacing doubles,
// so that the points stay evenly spread over any length of output.
#include "log/access_points.h"

#include <gtest/gtest.h>

#include <vector>

namespace kdw {
namespace {

AccessPoint pointAt(FileOffset out) {
  AccessPoint point;
  point.out = out;
  point.fresh = false;
  point.window.assign(1000, 'w');
  return point;
}

TEST(AccessPointsTest, ThinToEverySecondPointAndDoubleTheSpacingAtTheirCeiling) {
  // Room for the start and about four points of 1000 bytes.
  AccessPoints points(100, sizeof(AccessPoint) * 5 + 4000);
  FileOffset out = 0;
  std::vector<FileOffset> kept;
  for (int i = 0; i < 20; ++i) {
    out += 100;
    while (!points.due(out)) out += 100;
    points.add(pointAt(out));
    ASSERT_LE(points.bytes(), sizeof(AccessPoint) * 5 + 4000);
  }
  kept.clear();
  for (const AccessPoint& point : points.all()) kept.push_back(point.out);
  EXPECT_EQ(kept.front(), 0);
  ASSERT_GE(kept.size(), 3u);
  // Evenly spread, at the spacing in force.
  for (std::size_t i = 1; i + 1 < kept.size(); ++i)
    EXPECT_EQ(kept[i + 1] - kept[i], points.spacing()) << i;
  EXPECT_GT(points.spacing(), 100);
  EXPECT_EQ(points.before(kept[1] - 1).out, 0);
  EXPECT_EQ(points.before(kept[1]).out, kept[1]);
  EXPECT_EQ(points.before(out + 12345).out, kept.back());
}

}  // namespace
}  // namespace kdw
