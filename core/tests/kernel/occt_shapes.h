// Test bodies made straight in OpenCASCADE and stored in the registry, and small measurements of them.
#pragma once

#include <BRepPrimAPI_MakeBox.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pnt.hxx>

#include <array>
#include <string>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "occt/shape_handle.h"
#include "temp_dir.h"

namespace korvel::testing {

inline ShapeHandle own(const TopoDS_Shape& s) {
  return ShapeHandle(static_cast<std::uint32_t>(kernel::registry_put(s)));
}

inline ShapeHandle box(double dx, double dy, double dz, gp_Pnt corner = gp_Pnt(0, 0, 0)) {
  return own(BRepPrimAPI_MakeBox(corner, dx, dy, dz).Shape());
}

// A cylinder standing on the plane z = base.Z(), its axis along +z, made through the kernel's own entry.
inline ShapeHandle upright_cylinder(double radius, double height, gp_Pnt base = gp_Pnt(0, 0, 0)) {
  const double origin[3] = {base.X(), base.Y(), base.Z()}, up[3] = {0, 0, 1};
  return ShapeHandle(static_cast<std::uint32_t>(occt_make_cylinder(origin, up, radius, height)));
}

inline TopoDS_Shape shape_of(const ShapeHandle& h) {
  TopoDS_Shape s;
  kernel::registry_get(h.raw(), s);
  return s;
}

inline double volume_of(int id) {
  double out[5] = {};
  return occt_mass_properties(id, out) == 1 ? out[0] : -1e300;
}
inline double volume_of(const ShapeHandle& h) { return volume_of(h.raw()); }

inline std::array<double, 6> bbox_of(const ShapeHandle& h) {
  std::array<double, 6> out{};
  occt_bounding_box(h.raw(), out.data());
  return out;
}

// Direct members of a compound (or 0 for anything without members).
inline int member_count(const ShapeHandle& h) {
  int n = 0;
  for (TopoDS_Iterator it(shape_of(h)); it.More(); it.Next()) ++n;
  return n;
}

}  // namespace korvel::testing
