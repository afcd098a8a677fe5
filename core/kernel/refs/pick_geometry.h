// What the pick entries share: how far a picked point lies from a sub-shape, and which way a flat face looks.
#pragma once

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_XYZ.hxx>

#include <optional>

namespace korvel::kernel {

struct Hit {
  double dist;
  gp_Pnt on_shape;
};

// The distance from a vertex to a sub-shape, with the nearest point on the sub-shape. need_point asks
// for at least one solution as well as a finished computation.
std::optional<Hit> distance_to(const TopoDS_Vertex& v, const TopoDS_Shape& s, bool need_point);

inline bool is_degenerated(const TopoDS_Shape& s) {
  return s.ShapeType() == TopAbs_EDGE && BRep_Tool::Degenerated(TopoDS::Edge(s));
}

// A planar face's normal pointing out of the material. A plane on a left-handed frame (chamfers
// build such) has its surface normal opposite to its main direction, so the frame's hand counts too.
gp_Dir outward_normal(const BRepAdaptor_Surface& s, const TopoDS_Face& f);

inline void write3(double* out, const gp_XYZ& v) {
  out[0] = v.X();
  out[1] = v.Y();
  out[2] = v.Z();
}

}  // namespace korvel::kernel
