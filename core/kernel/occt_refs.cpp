// Re-finding picked edges and faces by geometry: resolution for the dress-ups, snapping and reference geometry.
#include "kernel/occt_refs.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <cmath>
#include <limits>
#include <optional>

#include "kernel/geometry.h"
#include "kernel/guard.h"
#include "kernel/registry.h"
#include "kernel/resolve_refs.h"
#include "kernel/tolerances.h"

using namespace korvel::kernel;

namespace {

using korvel::tolerance::kAlongCos;
using korvel::tolerance::kPick;

struct Hit {
  double dist;
  gp_Pnt on_shape;
};

// The distance from a vertex to a sub-shape, with the nearest point on the sub-shape. need_point asks
// for at least one solution as well as a finished computation.
std::optional<Hit> distance_to(const TopoDS_Vertex& v, const TopoDS_Shape& s, bool need_point) {
  BRepExtrema_DistShapeShape d(v, s);
  if (!d.IsDone()) return std::nullopt;
  if (d.NbSolution() < 1) {
    if (need_point) return std::nullopt;
    return Hit{d.Value(), gp_Pnt()};
  }
  return Hit{d.Value(), d.PointOnShape2(1)};
}

bool is_degenerated(const TopoDS_Shape& s) {
  return s.ShapeType() == TopAbs_EDGE && BRep_Tool::Degenerated(TopoDS::Edge(s));
}

// A planar face's normal pointing out of the material. A plane on a left-handed frame (chamfers
// build such) has its surface normal opposite to its main direction, so the frame's hand counts too.
gp_Dir outward_normal(const BRepAdaptor_Surface& s, const TopoDS_Face& f) {
  const gp_Pln plane = s.Plane();
  gp_Dir n = plane.Axis().Direction();
  if (!plane.Position().Direct()) n.Reverse();
  if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
  return n;
}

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

void write3(double* out, const gp_XYZ& v) {
  out[0] = v.X();
  out[1] = v.Y();
  out[2] = v.Z();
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

namespace korvel::kernel {

bool resolve_refs(const TopoDS_Shape& body, RefKind kind, int count, const double* refs, TopTools_ListOfShape& out) {
  const bool edges = kind == RefKind::Edge;
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(body, edges ? TopAbs_EDGE : TopAbs_FACE, map);
  for (int i = 0; i < count; ++i) {
    TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(point(refs + 3 * i));
    double best = std::numeric_limits<double>::max();
    int best_index = 0;
    for (int k = 1; k <= map.Extent(); ++k) {
      if (edges && is_degenerated(map(k))) continue;
      auto hit = distance_to(v, map(k), /*need_point=*/false);
      if (hit && hit->dist < best) {
        best = hit->dist;
        best_index = k;
      }
    }
    if (best_index == 0 || best > kPick) {
      set_last_error(edges ? "referenced edge no longer exists" : "referenced face no longer exists");
      return false;
    }
    const TopoDS_Shape& found = map(best_index);
    bool listed = false;
    for (const TopoDS_Shape& s : out) listed = listed || s.IsSame(found);
    if (!listed) out.Append(found);
  }
  return true;
}

}  // namespace korvel::kernel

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

// The answer of a snap: the pick on the body as it is, moved onto the nearest candidate, or nothing near.
enum class Snap { none = 0, on_body = 1, moved = 2 };

// Snaps p onto the body (see occt_snap_axis_point). A moved pick also gives its distance to the nearest
// candidate taken and to the next nearest qualifying one, however far (-1 when there is no other).
Snap snap_axis(const TopoDS_Shape& body, int kind, const double p[3], const double d[3], double max_dist, double out[3],
               double dist[2]) {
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
      return Snap::on_body;
    }
  }
  double best = max_dist;
  std::optional<gp_Pnt> taken;
  // The two nearest qualifying distances, whether or not within max_dist.
  double first = std::numeric_limits<double>::infinity(), second = first;
  for (int k = 1; k <= map.Extent(); ++k) {
    if (filter && !runs_along(map(k), *filter)) continue;
    auto hit = distance_to(v, map(k), /*need_point=*/true);
    if (!hit) continue;
    if (hit->dist < best) {
      best = hit->dist;
      taken = hit->on_shape;
    }
    if (hit->dist < first) {
      second = first;
      first = hit->dist;
    } else if (hit->dist < second) {
      second = hit->dist;
    }
  }
  if (!taken) return Snap::none;
  write3(out, taken->XYZ());
  dist[0] = best;
  dist[1] = std::isfinite(second) ? second : -1;
  return Snap::moved;
}

}  // namespace

extern "C" int occt_snap_axis_point(int shape, int kind, const double p[3], const double d[3], double max_dist,
                                    double out[3]) {
  return guarded(0, [&] {
    TopoDS_Shape body;
    if (!registry_get(shape, body)) return 0;
    double dist[2];
    return snap_axis(body, kind, p, d, max_dist, out, dist) == Snap::none ? 0 : 1;
  });
}

extern "C" int occt_snap_axis_pick(int shape, int kind, const double p[3], const double d[3], double max_dist,
                                   double out[3], double dist[2]) {
  return guarded(0, [&] {
    TopoDS_Shape body;
    if (!registry_get(shape, body)) return 0;
    return static_cast<int>(snap_axis(body, kind, p, d, max_dist, out, dist));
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
