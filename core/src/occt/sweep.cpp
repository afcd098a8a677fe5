// The bindings of the sweeps, pipes, coils and rib.
#include "occt/sweep.h"

#include "kernel/occt_rib.h"
#include "kernel/occt_sweep.h"

namespace korvel {

Result<ShapeHandle> sweep_profile(const ShapeHandle& profile, const ShapeHandle& path) {
  return adopt_handle(occt_sweep(profile.raw(), path.raw()));
}

Result<ShapeHandle> sweep_surface(const ShapeHandle& profile, const ShapeHandle& path) {
  return adopt_handle(occt_sweep_surface(profile.raw(), path.raw()));
}

Result<ShapeHandle> make_pipe(const ShapeHandle& path, double outer_radius, double inner_radius, bool round_corners) {
  // The flag crosses as an int: 1 rounds the corners, 0 mitres them.
  return adopt_handle(occt_pipe(path.raw(), outer_radius, inner_radius, round_corners ? 1 : 0));
}

Result<ShapeHandle> make_coil(const ShapeHandle& profile, const Vec3& origin, const Vec3& axis, double pitch,
                              double turns, bool ccw) {
  // Pitch and turns pass through unchecked; coil_arm refuses values not above 0 beforehand and
  // gives ccw as the inverse of its clockwise flag.
  return adopt_handle(occt_coil(profile.raw(), origin.data(), axis.data(), pitch, turns, ccw ? 1 : 0));
}

Result<ShapeHandle> make_rib(const ShapeHandle& body, const ShapeHandle& line, const PlaneFrame& plane,
                             double thickness) {
  // The body is only read, and rib_arm replaces its own handle after success, so a failed rib
  // leaves the old body in place.
  return adopt_handle(occt_rib(body.raw(), line.raw(), plane.data(), thickness));
}

}  // namespace korvel
