// The OpenCASCADE release this layer is written against, and the accessors that differ between releases.
#pragma once

#include <Standard_Version.hxx>

#if OCC_VERSION_HEX < 0x070600
#error "the kernel layer needs OpenCASCADE 7.6 or later"
#endif

#include <BRepBuilderAPI_Transform.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Trsf.hxx>

namespace korvel::kernel {

// 7.6 gives nodes and UV by index on the triangulation itself (Node/UVNode); older releases
// handed out whole arrays. Keeping the access here lets a later release change it in one place.
inline gp_Pnt tri_node(const Poly_Triangulation& t, int i) { return t.Node(i); }
inline bool tri_has_uv(const Poly_Triangulation& t) { return t.HasUVNodes(); }
inline gp_Pnt2d tri_uv(const Poly_Triangulation& t, int i) { return t.UVNode(i); }

// A transformed copy with the geometry copied and no mesh carried over. 7.6 has no mesh-copy flag
// and never copies triangulations; later releases take it as a fourth argument.
inline TopoDS_Shape transformed_copy(const TopoDS_Shape& s, const gp_Trsf& t) {
#if OCC_VERSION_HEX >= 0x070700
  BRepBuilderAPI_Transform op(s, t, Standard_True, Standard_False);
#else
  BRepBuilderAPI_Transform op(s, t, Standard_True);
#endif
  return op.Shape();
}

}  // namespace korvel::kernel
