// Faces a builder listed in an order of its own put in one order by where they lie.
#include "kernel/naming/place_order.h"

#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Iterator.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace korvel::kernel {

TopoDS_Shape faces_in_place_order(const TopoDS_Shape& s) {
  if (s.IsNull()) return s;
  const TopAbs_ShapeEnum type = s.ShapeType();
  if (type != TopAbs_COMPOUND && type != TopAbs_COMPSOLID && type != TopAbs_SOLID && type != TopAbs_SHELL) return s;
  BRep_Builder b;
  // The parts are taken as they are stored, below the shape's own place and orientation; the builder would
  // turn them over again into a reversed or moved container, so they go into a plain one, which then takes
  // the shape's place and orientation (an outward shell comes back as a reversed solid).
  TopoDS_Shape out = s.EmptyCopied();
  out.Orientation(TopAbs_FORWARD);
  out.Location(TopLoc_Location());
  if (type != TopAbs_SHELL) {
    for (TopoDS_Iterator it(s, /*cumOri=*/Standard_False, /*cumLoc=*/Standard_False); it.More(); it.Next())
      b.Add(out, faces_in_place_order(it.Value()));
  } else {
    auto rounded = [](double v) { return std::round(v * 1e6) / 1e6; };
    std::vector<std::pair<std::array<double, 4>, TopoDS_Shape>> faces;
    for (TopoDS_Iterator it(s, Standard_False, Standard_False); it.More(); it.Next()) {
      GProp_GProps props;
      BRepGProp::SurfaceProperties(it.Value(), props);
      const gp_Pnt c = props.CentreOfMass();
      faces.push_back({{rounded(c.X()), rounded(c.Y()), rounded(c.Z()), rounded(props.Mass())}, it.Value()});
    }
    std::stable_sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& f : faces) b.Add(out, f.second);
  }
  out.Closed(s.Closed());
  out.Orientable(s.Orientable());
  out.Location(s.Location());
  out.Orientation(s.Orientation());
  return out;
}

TopoDS_Shape unified_in_place_order(const TopoDS_Shape& s, Names& names) {
  return faces_in_place_order(unify_named(faces_in_place_order(s), names));
}

}  // namespace korvel::kernel
