// Axis rotations and arc-length resampling.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geom/placement.h"

namespace korvel {
namespace {

// Checks the rotation matrix about an axis through a given point, and the resampling of a polyline
// at even arc length, against values worked out by hand. Points are mapped through the row-major
// 3x4 matrix here, so a wrong translation column shows as well as a wrong turn. Results are
// flattened to plain numbers and compared to an absolute 1e-12, after their count has been
// asserted equal.
Point3 apply(const Transform3x4& t, const Point3& p) {
  Point3 r{};
  for (int i = 0; i < 3; ++i) r[i] = t[i * 4] * p[0] + t[i * 4 + 1] * p[1] + t[i * 4 + 2] * p[2] + t[i * 4 + 3];
  return r;
}

void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "element " << i;
}

// The axis runs through `origin` along `axis`, which need not be of unit length; `in` must land on
// `out`.
struct RotationCase {
  Point3 origin, axis;
  double degrees;
  Point3 in, out;
};

TEST(AxisAngleRotation, MapsPointsAboutTheAxis) {
  const RotationCase cases[] = {
      {{10, 0, 0}, {0, 0, 1}, 90, {20, 0, 0}, {10, 10, 0}},
      {{10, 0, 0}, {0, 0, 5}, 90, {20, 0, 0}, {10, 10, 0}},  // axis length does not matter
      {{0, 0, 0}, {1, 0, 0}, 180, {0, 1, 2}, {0, -1, -2}},
      {{1, 1, 1}, {1, 1, 1}, 120, {2, 1, 1}, {1, 2, 1}},
      {{3, 4, 5}, {0, 1, 0}, 0, {7, -2, 9}, {7, -2, 9}},
  };
  for (const auto& c : cases) {
    // The table is in degrees, the function takes radians. First row: (20,0,0) lies (10,0,0) from
    // the origin point, a quarter turn makes that (0,10,0), and adding the origin point back gives
    // (10,10,0).
    const auto t = axis_angle_rotation(c.origin, c.axis, c.degrees * std::numbers::pi / 180);
    const auto p = apply(t, c.in);
    expect_near({p[0], p[1], p[2]}, {c.out[0], c.out[1], c.out[2]});
  }
}

TEST(AxisAngleRotation, QuarterTurnAboutZThroughTenZeroZeroPlacement) {
  const auto t = axis_angle_rotation({10, 0, 0}, {0, 0, 1}, std::numbers::pi / 2);
  // The last column is the origin point less its rotated self: (10,0,0) - (0,10,0) = (10,-10,0),
  // which keeps the axis in place.
  expect_near(std::vector<double>(t.begin(), t.end()), {0, -1, 0, 10, 1, 0, 0, -10, 0, 0, 1, 0});
}

// At angle zero the origin point must cancel out of the translation, even with an axis that is not
// of unit length.
TEST(AxisAngleRotation, ZeroAngleIsIdentity) {
  const auto t = axis_angle_rotation({3, -7, 2}, {0.3, 0.4, 0.5}, 0);
  expect_near(std::vector<double>(t.begin(), t.end()), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
}

struct ResampleCase {
  const char* name;
  std::vector<Point3> polyline;
  size_t n;
  std::vector<Point3> expected;
};

// The n points include both ends, with the path length split into n - 1 equal steps. For the
// uneven legs the length is 1 + 3 = 4 and the step 2, so the middle point uses up the first leg
// and goes 1 up the second: (1,0,1). Repeated points add no length, and a path of no length still
// gives n copies of its point, not a division by zero.
TEST(ResamplePolyline, EvenArcLengthSpacing) {
  const ResampleCase cases[] = {
      {"straight line", {{0, 0, 0}, {10, 0, 0}}, 5, {{0, 0, 0}, {2.5, 0, 0}, {5, 0, 0}, {7.5, 0, 0}, {10, 0, 0}}},
      {"L shape puts middle on corner", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 3, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}},
      {"repeated points", {{0, 0, 0}, {0, 0, 0}, {0, 0, 4}, {0, 0, 4}}, 3, {{0, 0, 0}, {0, 0, 2}, {0, 0, 4}}},
      {"uneven legs", {{0, 0, 0}, {1, 0, 0}, {1, 0, 3}}, 3, {{0, 0, 0}, {1, 0, 1}, {1, 0, 3}}},
      {"zero length", {{1, 2, 3}, {1, 2, 3}}, 2, {{1, 2, 3}, {1, 2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = resample_polyline(c.polyline, c.n);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->size(), c.expected.size());
    for (size_t i = 0; i < r->size(); ++i)
      expect_near({(*r)[i][0], (*r)[i][1], (*r)[i][2]}, {c.expected[i][0], c.expected[i][1], c.expected[i][2]});
  }
}

// One point or none has no path to follow, and a count of 1 would leave n - 1 = 0 steps.
TEST(ResamplePolyline, RejectsFewerThanTwoPointsOrCount) {
  EXPECT_FALSE(resample_polyline({{1, 2, 3}}, 4).ok());
  EXPECT_FALSE(resample_polyline({}, 4).ok());
  EXPECT_FALSE(resample_polyline({{0, 0, 0}, {1, 0, 0}}, 1).ok());
}

}  // namespace
}  // namespace korvel
