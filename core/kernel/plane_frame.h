// The plane frame (origin, x direction, normal) in which sketch curves reach the kernel layer.
#pragma once

#include <ElSLib.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

namespace korvel::kernel {

// A right-handed placement: main direction = normal, X = the x direction made perpendicular to it,
// Y = normal x X. A zero vector, or an x direction parallel to the normal, raises a construction error
// with a text the user can act on.
inline gp_Ax3 plane_placement(const double f[9]) {
  const gp_Vec x(f[3], f[4], f[5]), n(f[6], f[7], f[8]);
  if (x.Magnitude() < 1e-12 || n.Magnitude() < 1e-12 ||
      x.Crossed(n).Magnitude() < 1e-12 * x.Magnitude() * n.Magnitude()) {
    throw Standard_ConstructionError("sketch plane needs an x direction across its normal");
  }
  return gp_Ax3(gp_Pnt(f[0], f[1], f[2]), gp_Dir(n), gp_Dir(x));
}

inline gp_Pnt plane_point(const gp_Ax3& ax, double x, double y) { return ElSLib::PlaneValue(x, y, ax); }

// The bounded face of one closed loop on the placement's plane, its normal the placement's whichever way
// the loop runs; the null shape when none can be made. Sets no text.
TopoDS_Face make_face_fixed(const gp_Ax3& ax, const TopoDS_Wire& wire);

}  // namespace korvel::kernel
