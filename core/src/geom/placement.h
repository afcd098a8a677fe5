// Rigid placements about an axis and even resampling of 3D polylines.
#pragma once

#include <array>
#include <vector>

#include "common/result.h"
#include "occt/bindings.h"

namespace korvel {

using Point3 = Vec3;

// Rotation by `angle` radians about the axis through `point` along `axis` (right-hand rule);
// an axis too short to have a direction is used unnormalised.
Transform3x4 axis_angle_rotation(const Point3& point, const Point3& axis, double angle);

// `n` points spread evenly by arc length from the first to the last point of `polyline`.
// Needs at least two points and n >= 2.
Result<std::vector<Point3>> resample_polyline(const std::vector<Point3>& polyline, size_t n);

}  // namespace korvel
