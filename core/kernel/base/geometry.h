// Small conversions from the flat interface's arrays to OpenCASCADE's geometric types.
#pragma once

#include <algorithm>
#include <cmath>

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

namespace korvel::kernel {

inline gp_Pnt point(const double p[3]) { return gp_Pnt(p[0], p[1], p[2]); }
inline gp_Vec vector(const double v[3]) { return gp_Vec(v[0], v[1], v[2]); }
// The largest magnitude of the three components: dividing by it first keeps a direction of 1e-300 from
// vanishing and one of 1e300 from squaring to infinity inside gp_Dir.
inline double largest_component(double x, double y, double z) {
  return std::max({std::abs(x), std::abs(y), std::abs(z)});
}
// False for a vector of no direction: all zeros, or not finite (gp_Dir would raise on it).
inline bool has_direction(const double d[3]) {
  const double m = largest_component(d[0], d[1], d[2]);
  return m > 0 && std::isfinite(m);
}
// A zero vector raises gp_VectorWithNullMagnitude, which the entry guard turns into text.
inline gp_Dir direction(double x, double y, double z) {
  const double m = largest_component(x, y, z);
  if (m > 0 && std::isfinite(m)) return gp_Dir(x / m, y / m, z / m);
  return gp_Dir(x, y, z);
}
inline gp_Dir direction(const double d[3]) { return direction(d[0], d[1], d[2]); }

}  // namespace korvel::kernel
