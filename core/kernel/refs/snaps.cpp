// Picked points moved back onto a body, and the reference geometry of what lies under them.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <cmath>
#include <limits>
#include <optional>

#include "kernel/base/geometry.h"
#include "kernel/base/tolerances.h"
#include "kernel/naming/registry.h"
#include "kernel/occt_refs.h"
#include "kernel/refs/pick_geometry.h"
#include "kernel/runtime/guard.h"

using namespace korvel::kernel;

namespace {

using korvel::tolerance::kAlongCos;
using korvel::tolerance::kPick;

// Whether a sub-shape's axis or outward normal runs along the unit direction d.
bool runs_along(const TopoDS_Shape& s, const gp_Dir& d) {
  if (s.ShapeType() == TopAbs_FACE) {
    const TopoDS_Face& f = TopoDS::Face(s);
    BRepAdaptor_Surface surf(f, Standard_True);
    switch (surf.GetType()) {
      case GeomAbs_Plane:  // one-sided: a face looking against the pick is not it
        return outward_normal(surf, f).Dot(d) > kAlongCos;
      case GeomAbs_Cylinder:
        return std::abs(surf.Cylinder().Axis().Direction().Dot(d)) > kAlongCos;
      default:
        return false;
    }
  }
  if (is_degenerated(s)) return false;
  BRepAdaptor_Curve c(TopoDS::Edge(s));
  switch (c.GetType()) {
    case GeomAbs_Line:
      return std::abs(c.Line().Direction().Dot(d)) > kAlongCos;
    case GeomAbs_Circle:
      return std::abs(c.Circle().Axis().Direction().Dot(d)) > kAlongCos;
    default:
      return false;
  }
}

// Fills the reference geometry of an edge (type 1 line, 2 circle, 0 other) after the nearest point.
void describe_edge(const TopoDS_Edge& e, double out[14]) {
  BRepAdaptor_Curve c(e);
  gp_Pnt first = c.Value(c.FirstParameter());
  write3(out + 8, first.XYZ());
  write3(out + 11, c.Value(c.LastParameter()).XYZ());
  if (c.GetType() == GeomAbs_Line) {
    out[0] = 1;
    write3(out + 1, first.XYZ());
    write3(out + 4, c.Line().Direction().XYZ());
  } else if (c.GetType() == GeomAbs_Circle) {
    gp_Circ circ = c.Circle();
    out[0] = 2;
    write3(out + 1, circ.Location().XYZ());
    write3(out + 4, circ.Axis().Direction().XYZ());
    out[7] = circ.Radius();
  }
}

// Fills the reference geometry of a face (type 3 plane, 4 axis of a round face, 0 other).
void describe_face(const TopoDS_Face& f, const gp_Pnt& nearest, double out[14]) {
  BRepAdaptor_Surface s(f, Standard_True);
  auto axis = [&](const gp_Ax1& ax) {
    const gp_Pnt& o = ax.Location();
    const gp_Dir& d = ax.Direction();
    gp_XYZ foot = o.XYZ() + d.XYZ() * (nearest.XYZ() - o.XYZ()).Dot(d.XYZ());
    out[0] = 4;
    write3(out + 1, foot);
    write3(out + 4, d.XYZ());
  };
  switch (s.GetType()) {
    case GeomAbs_Plane:
      out[0] = 3;
      write3(out + 4, outward_normal(s, f).XYZ());
      break;
    case GeomAbs_Cylinder:
      axis(s.Cylinder().Axis());
      out[7] = s.Cylinder().Radius();
      break;
    case GeomAbs_Cone:
      axis(s.Cone().Axis());
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int occt_snap_reference(int shape, int kind, const double p[3], double out[14]) {
  return guarded(0, [&] {
    TopoDS_Shape body;
    if (!registry_get(shape, body)) return 0;
    const TopAbs_ShapeEnum type = kind == 1 ? TopAbs_FACE : kind == 2 ? TopAbs_VERTEX : TopAbs_EDGE;
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(body, type, map);
    const gp_Pnt target = point(p);
    TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(target);
    double best = 1e100;
    int best_index = 0;
    gp_Pnt best_point;
    for (int k = 1; k <= map.Extent(); ++k) {
      const TopoDS_Shape& s = map(k);
      std::optional<Hit> hit;
      if (type == TopAbs_VERTEX) {
        gp_Pnt q = BRep_Tool::Pnt(TopoDS::Vertex(s));
        hit = Hit{q.Distance(target), q};
      } else if (!is_degenerated(s)) {
        hit = distance_to(v, s, /*need_point=*/true);
      }
      if (hit && hit->dist < best) {
        best = hit->dist;
        best_index = k;
        best_point = hit->on_shape;
      }
    }
    if (best_index == 0) return 0;
    for (int i = 0; i < 14; ++i) out[i] = 0;
    write3(out + 1, best_point.XYZ());
    const TopoDS_Shape& s = map(best_index);
    if (type == TopAbs_VERTEX) {
      out[0] = 5;
    } else if (type == TopAbs_FACE) {
      describe_face(TopoDS::Face(s), best_point, out);
    } else {
      describe_edge(TopoDS::Edge(s), out);
    }
    return 1;
  });
}

namespace {

// How many times nearer than the next candidate a nameless pick's nearest must be for the pick to be moved onto it.
constexpr double kClearlyNearest = 3;

// Snaps p onto the body (see occt_snap_axis_point): 1 snapped or on the body, 0 nothing qualifies, 2 no candidate
// is clearly the nearest.
int snap_axis(const TopoDS_Shape& body, int kind, const double p[3], const double d[3], double max_dist,
              double out[3]) {
  const bool edges = kind == 0;
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(body, edges ? TopAbs_EDGE : TopAbs_FACE, map);
  TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(point(p));
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  std::optional<gp_Dir> filter;
  if (len > korvel::tolerance::kDegenerateLength) filter = gp_Dir(d[0] / len, d[1] / len, d[2] / len);

  // A pick that still lies on the body stays exactly where it is.
  for (int k = 1; k <= map.Extent(); ++k) {
    if (edges && is_degenerated(map(k))) continue;
    auto hit = distance_to(v, map(k), /*need_point=*/false);
    if (hit && hit->dist <= kPick) {
      write3(out, point(p).XYZ());
      return 1;
    }
  }
  // The nearest and the next along the direction, however far the next lies: a pick that has no name is moved
  // only where nothing else could have been meant.
  double best = std::numeric_limits<double>::max(), next = best;
  std::optional<gp_Pnt> taken;
  for (int k = 1; k <= map.Extent(); ++k) {
    if (edges && is_degenerated(map(k))) continue;
    if (filter && !runs_along(map(k), *filter)) continue;
    auto hit = distance_to(v, map(k), /*need_point=*/true);
    if (!hit) continue;
    if (hit->dist < best) {
      next = best;
      best = hit->dist;
      taken = hit->on_shape;
    } else if (hit->dist < next) {
      next = hit->dist;
    }
  }
  if (!taken || best >= max_dist) return 0;
  if (next < kClearlyNearest * best) return 2;
  write3(out, taken->XYZ());
  return 1;
}

}  // namespace

extern "C" int occt_snap_axis_point(int shape, int kind, const double p[3], const double d[3], double max_dist,
                                    double out[3]) {
  return guarded(0, [&] {
    TopoDS_Shape body;
    if (!registry_get(shape, body)) return 0;
    return snap_axis(body, kind, p, d, max_dist, out);
  });
}

extern "C" int occt_nearest_parallel_face_point(int shape, const double p[3], const double dir[3], double out[3]) {
  return guarded(0, [&] {
    TopoDS_Shape body;
    if (!registry_get(shape, body)) return 0;
    TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(point(p));
    const gp_Dir want = direction(dir);
    double best = 1e300;
    gp_Pnt best_point;
    for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
      const TopoDS_Face& f = TopoDS::Face(ex.Current());
      BRepAdaptor_Surface surf(f, Standard_True);
      if (surf.GetType() != GeomAbs_Plane || outward_normal(surf, f).Dot(want) < korvel::tolerance::kFacingCos)
        continue;
      auto hit = distance_to(v, ex.Current(), /*need_point=*/true);
      if (hit && hit->dist < best) {
        best = hit->dist;
        best_point = hit->on_shape;
      }
    }
    if (best > 1e299) return 0;
    write3(out, best_point.XYZ());
    return 1;
  });
}
