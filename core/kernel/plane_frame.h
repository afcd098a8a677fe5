// The plane frame (origin, x direction, normal) in which sketch curves reach the kernel layer.
#pragma once

#include <ElSLib.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pnt.hxx>

namespace korvel::kernel {

// A right-handed placement: main direction = normal, X = the x direction made perpendicular to it,
// Y = normal x X. A zero vector, or an x direction parallel to the normal, raises a construction error.
inline gp_Ax3 plane_placement(const double f[9]) {
  return gp_Ax3(gp_Pnt(f[0], f[1], f[2]), gp_Dir(f[6], f[7], f[8]), gp_Dir(f[3], f[4], f[5]));
}

inline gp_Pnt plane_point(const gp_Ax3& ax, double x, double y) { return ElSLib::PlaneValue(x, y, ax); }

}  // namespace korvel::kernel
