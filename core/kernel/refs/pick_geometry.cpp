// How far a picked point lies from a sub-shape, and which way a flat face looks.
#include "kernel/refs/pick_geometry.h"

#include <BRepExtrema_DistShapeShape.hxx>
#include <gp_Pln.hxx>

namespace korvel::kernel {

std::optional<Hit> distance_to(const TopoDS_Vertex& v, const TopoDS_Shape& s, bool need_point) {
  BRepExtrema_DistShapeShape d(v, s);
  if (!d.IsDone()) return std::nullopt;
  if (d.NbSolution() < 1) {
    if (need_point) return std::nullopt;
    return Hit{d.Value(), gp_Pnt()};
  }
  return Hit{d.Value(), d.PointOnShape2(1)};
}

gp_Dir outward_normal(const BRepAdaptor_Surface& s, const TopoDS_Face& f) {
  const gp_Pln plane = s.Plane();
  gp_Dir n = plane.Axis().Direction();
  if (!plane.Position().Direct()) n.Reverse();
  if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
  return n;
}

}  // namespace korvel::kernel
