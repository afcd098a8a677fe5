// The plane arithmetic every arm shares.
#include "geom/plane.h"

#include <cmath>

#include "model/limits.h"

namespace korvel {

// Stateless vector arithmetic, on which plane_point builds by deriving the plane's second axis
// with cross.
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 normalized(const Vec3& v) { return limits::unit_direction(v); }

Vec3 plane_point(const PlaneDef& plane, double u, double v) {
  // Nothing is normalised here: v measures true length along y only when normal and xDir are
  // perpendicular unit vectors.
  const Vec3 y = cross(plane.normal, plane.xDir);
  return {plane.origin[0] + u * plane.xDir[0] + v * y[0], plane.origin[1] + u * plane.xDir[1] + v * y[1],
          plane.origin[2] + u * plane.xDir[2] + v * y[2]};
}

}  // namespace korvel
