// Axis rotations (Rodrigues) and arc-length resampling.
#include "geom/placement.h"

#include <algorithm>
#include <cmath>

#include "kernel/base/tolerances.h"

namespace korvel {

// Plain arithmetic on points, with no state shared between the two functions. The rotation comes
// back row by row as a 3x4 matrix, the turn in the first three columns and the shift in the
// fourth. Resampling sums the segment lengths, then moves through targets and segments together in
// one forward pass.
Transform3x4 axis_angle_rotation(const Point3& p, const Point3& a, double angle) {
  double x = a[0], y = a[1], z = a[2];
  const double len = std::sqrt(x * x + y * y + z * z);
  if (len >= tolerance::kDegenerateDirection) {
    x /= len;
    y /= len;
    z /= len;
  }
  const double c = std::cos(angle), s = std::sin(angle), h = 1 - c;
  const double r[3][3] = {{x * x * h + c, x * y * h - z * s, x * z * h + y * s},
                          {x * y * h + z * s, y * y * h + c, y * z * h - x * s},
                          {x * z * h - y * s, y * z * h + x * s, z * z * h + c}};
  Transform3x4 t{};
  for (int i = 0; i < 3; ++i) {
    const double rp = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2];
    t[i * 4 + 0] = r[i][0];
    t[i * 4 + 1] = r[i][1];
    t[i * 4 + 2] = r[i][2];
    // The shift p - R·p holds the axis point still: a quarter turn about z through (1, 0, 0) alone
    // sends that point to (0, 1, 0), so the column is (1, -1, 0).
    t[i * 4 + 3] = p[i] - rp;
  }
  return t;
}

Result<std::vector<Point3>> resample_polyline(const std::vector<Point3>& pts, size_t n) {
  if (pts.size() < 2) return fail("resampling needs a polyline of at least two points");
  if (n < 2) return fail("resampling needs at least two output points");
  const size_t m = pts.size();
  std::vector<double> cum(m, 0.0);
  for (size_t i = 1; i < m; ++i) {
    const double dx = pts[i][0] - pts[i - 1][0], dy = pts[i][1] - pts[i - 1][1], dz = pts[i][2] - pts[i - 1][2];
    cum[i] = cum[i - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const double total = cum[m - 1];
  std::vector<Point3> out;
  out.reserve(n);
  // The targets grow with j, so k never steps back; it stops at m - 2 to keep point k + 1 in
  // range.
  size_t k = 0;
  for (size_t j = 0; j < n; ++j) {
    const double u = static_cast<double>(j) * total / static_cast<double>(n - 1);
    while (k + 2 < m && u > cum[k + 1]) ++k;
    // The floor keeps repeated points from dividing by zero. With cum 0, 1, 4 and n = 3, the
    // middle target 2 gives k = 1, t = 1/3.
    const double t = std::clamp((u - cum[k]) / std::max(cum[k + 1] - cum[k], 1e-12), 0.0, 1.0);
    out.push_back({pts[k][0] + t * (pts[k + 1][0] - pts[k][0]), pts[k][1] + t * (pts[k + 1][1] - pts[k][1]),
                   pts[k][2] + t * (pts[k + 1][2] - pts[k][2])});
  }
  // The ends are the polyline's own, not an interpolation that rounding could move.
  out.front() = pts.front();
  out.back() = pts.back();
  return out;
}

}  // namespace korvel
