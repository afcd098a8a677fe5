// The plane frame (origin, x direction, normal) in which sketch curves reach the kernel layer.
#pragma once

#include <ElSLib.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "kernel/base/geometry.h"

namespace korvel::kernel {

// A right-handed placement: main direction = normal, X = the x direction made perpendicular to it,
// Y = normal x X. A zero vector, or an x direction parallel to the normal, raises a construction error
// with a text the user can act on.
inline gp_Ax3 plane_placement(const double f[9]) {
  // Scaled by their largest components first, so directions of 1e-300 or 1e300 serve as well as 1.
  if (!has_direction(f + 3) || !has_direction(f + 6))
    throw Standard_ConstructionError("sketch plane needs an x direction across its normal");
  const gp_Vec x(direction(f + 3)), n(direction(f + 6));
  if (x.Crossed(n).Magnitude() < 1e-12)
    throw Standard_ConstructionError("sketch plane needs an x direction across its normal");
  return gp_Ax3(gp_Pnt(f[0], f[1], f[2]), gp_Dir(n), gp_Dir(x));
}

inline gp_Pnt plane_point(const gp_Ax3& ax, double x, double y) { return ElSLib::PlaneValue(x, y, ax); }

// The bounded face of one closed loop on the placement's plane, its normal the placement's whichever way
// the loop runs; the null shape when none can be made. Sets no text.
TopoDS_Face make_face_fixed(const gp_Ax3& ax, const TopoDS_Wire& wire);

}  // namespace korvel::kernel
