// A flat three-sided face proved sound from its own data. Everything here is a sufficient condition: the
// face, its wire, edges and vertices must hold exactly the kinds of data this file can measure (a plane,
// straight lines, their parameter lines, points on them, no locations, no meshes), and every measure must
// clear its limit by a wide margin. Anything else is left to OpenCASCADE's checker.
#include "kernel/face_check.h"

#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_PointRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Iterator.hxx>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvel::kernel {
namespace {

// A point, curve or parameter curve agrees with what it stands for when they are this fraction of the
// tolerance apart at most: the checker allows the whole tolerance.
constexpr double kAgree = 0.25;
// Tolerances outside these are left to the checker.
constexpr double kLeastTolerance = 1e-9, kMostTolerance = 1e-3;
// Coordinates beyond this are left to the checker: the rounding of its sums and ours must stay far below
// the tolerance.
constexpr double kReach = 1e6;
// Each corner this many of the largest tolerance from the opposite side, and every corner's sine at least
// this: then two sides can come within their tolerances of each other only right at the corner they share.
constexpr double kSeparation = 100, kLeastSine = 1e-4;

bool at_origin(const TopLoc_Location& l) { return l.IsIdentity(); }

bool tolerance_in_range(double t) { return std::isfinite(t) && t >= kLeastTolerance && t <= kMostTolerance; }

bool within_reach(const gp_Pnt& p) {
  return std::abs(p.X()) <= kReach && std::abs(p.Y()) <= kReach && std::abs(p.Z()) <= kReach;
}

// Lines and planes by their axes, which their handles hold (their gp_ forms are made on each call).
const gp_Ax1* line_of(const Handle(Geom_Curve)& c) {
  const auto* l = dynamic_cast<const Geom_Line*>(c.get());
  return l ? &l->Position() : nullptr;
}

const gp_Ax2d* line_of(const Handle(Geom2d_Curve)& c) {
  const auto* l = dynamic_cast<const Geom2d_Line*>(c.get());
  return l ? &l->Position() : nullptr;
}

const gp_Ax3* plane_of(const Handle(Geom_Surface)& s) {
  const auto* p = dynamic_cast<const Geom_Plane*>(s.get());
  return p ? &p->Position() : nullptr;
}

gp_Pnt on_line(const gp_Ax1& l, double t) { return l.Location().Translated(t * gp_Vec(l.Direction())); }

gp_Pnt2d on_line(const gp_Ax2d& l, double t) { return l.Location().Translated(t * gp_Vec2d(l.Direction())); }

gp_Pnt on_plane(const gp_Ax3& a, const gp_Pnt2d& uv) {
  return a.Location().Translated(uv.X() * gp_Vec(a.XDirection()) + uv.Y() * gp_Vec(a.YDirection()));
}

double off_plane(const gp_Ax3& a, const gp_Pnt& p) {
  return std::abs(gp_Vec(a.Location(), p).Dot(gp_Vec(a.Direction())));
}

// Every point the vertex stores (on a curve, on a parameter curve, on a surface) lies close to its point.
bool vertex_agrees(const BRep_TVertex& v) {
  const gp_Pnt& p = v.Pnt();
  const double close = kAgree * v.Tolerance();
  if (!tolerance_in_range(v.Tolerance()) || !within_reach(p)) return false;
  for (const Handle(BRep_PointRepresentation)& r : v.Points()) {
    if (!at_origin(r->Location())) return false;
    if (r->IsPointOnCurve()) {
      const gp_Ax1* l = line_of(r->Curve());
      if (!l || on_line(*l, r->Parameter()).Distance(p) > close) return false;
    } else if (r->IsPointOnCurveOnSurface()) {
      const gp_Ax2d* l = line_of(r->PCurve());
      const gp_Ax3* s = plane_of(r->Surface());
      if (!l || !s || on_plane(*s, on_line(*l, r->Parameter())).Distance(p) > close) return false;
    } else if (r->IsPointOnSurface()) {
      const gp_Ax3* s = plane_of(r->Surface());
      if (!s || on_plane(*s, gp_Pnt2d(r->Parameter(), r->Parameter2())).Distance(p) > close) return false;
    } else {
      return false;
    }
  }
  return true;
}

// One side of the triangle as the face sees it.
struct Side {
  const BRep_TVertex* from = nullptr;  // where the side starts, walking the wire
  const BRep_TVertex* to = nullptr;
  const void* edge = nullptr;
  gp_Pnt2d uv_from, uv_to;  // its ends on the face's parameter plane
  double tolerance = 0;
};

// The edge's one straight 3D curve and its parameter lines all agree along its range, its two vertices
// sit at the ends of every one of them; `side` gets the ends as the wire walks it on `surface`.
bool edge_agrees(const TopoDS_Shape& shape, const Geom_Surface* surface, Side& side) {
  if (shape.ShapeType() != TopAbs_EDGE || !at_origin(shape.Location())) return false;
  const TopAbs_Orientation along = shape.Orientation();
  if (along != TopAbs_FORWARD && along != TopAbs_REVERSED) return false;
  const auto* e = dynamic_cast<const BRep_TEdge*>(shape.TShape().get());
  if (!e || e->Degenerated() || !e->SameParameter() || !e->SameRange()) return false;
  const double tol = e->Tolerance();
  if (!tolerance_in_range(tol)) return false;

  // The vertices: one at the start of the edge's range, one at its end.
  const BRep_TVertex* first = nullptr;
  const BRep_TVertex* last = nullptr;
  int vertices = 0;
  for (TopoDS_Iterator it(shape, Standard_False, Standard_False); it.More(); it.Next(), ++vertices) {
    const TopoDS_Shape& v = it.Value();
    if (v.ShapeType() != TopAbs_VERTEX || !at_origin(v.Location())) return false;
    const auto* tv = dynamic_cast<const BRep_TVertex*>(v.TShape().get());
    if (!tv) return false;
    if (v.Orientation() == TopAbs_FORWARD)
      first = tv;
    else if (v.Orientation() == TopAbs_REVERSED)
      last = tv;
    else
      return false;
  }
  if (vertices != 2 || !first || !last || first == last) return false;

  const gp_Ax1* line = nullptr;
  double f = 0, l = 0;
  for (const Handle(BRep_CurveRepresentation)& r : e->Curves()) {
    if (!r->IsCurve3D()) continue;
    if (line || !at_origin(r->Location())) return false;
    line = line_of(r->Curve3D());
    if (!line) return false;
    static_cast<const BRep_GCurve*>(r.get())->Range(f, l);
  }
  if (!line || !std::isfinite(f) || !std::isfinite(l) || !(l > f)) return false;
  const gp_Pnt at_f = on_line(*line, f), at_l = on_line(*line, l);
  const double close = kAgree * std::min({tol, first->Tolerance(), last->Tolerance()});
  if (!within_reach(at_f) || !within_reach(at_l) || at_f.Distance(first->Pnt()) > close ||
      at_l.Distance(last->Pnt()) > close)
    return false;

  int on_face = 0;
  for (const Handle(BRep_CurveRepresentation)& r : e->Curves()) {
    if (r->IsCurve3D()) continue;
    if (!r->IsCurveOnSurface() || r->IsCurveOnClosedSurface() || !at_origin(r->Location())) return false;
    const gp_Ax2d* pline = line_of(r->PCurve());
    const gp_Ax3* plane = plane_of(r->Surface());
    if (!pline || !plane) return false;
    double pf = 0, pl = 0;
    static_cast<const BRep_GCurve*>(r.get())->Range(pf, pl);
    if (pf != f || pl != l) return false;
    // Both lines are affine in the parameter, so their distance is convex along it: agreeing at both ends
    // they agree everywhere between.
    const gp_Pnt2d uv_f = on_line(*pline, f), uv_l = on_line(*pline, l);
    if (on_plane(*plane, uv_f).Distance(at_f) > close || on_plane(*plane, uv_l).Distance(at_l) > close) return false;
    if (r->Surface().get() == surface) {
      ++on_face;
      side.uv_from = along == TopAbs_FORWARD ? uv_f : uv_l;
      side.uv_to = along == TopAbs_FORWARD ? uv_l : uv_f;
    }
  }
  if (on_face != 1) return false;
  side.from = along == TopAbs_FORWARD ? first : last;
  side.to = along == TopAbs_FORWARD ? last : first;
  side.edge = e;
  side.tolerance = std::max({tol, first->Tolerance(), last->Tolerance()});
  return true;
}

}  // namespace

bool flat_triangle_proved_sound(const TopoDS_Face& face) {
  if (face.Orientation() != TopAbs_FORWARD || !at_origin(face.Location())) return false;
  const auto* f = dynamic_cast<const BRep_TFace*>(face.TShape().get());
  if (!f || f->NaturalRestriction() || !f->Triangulation().IsNull() || !at_origin(f->Location())) return false;
  if (!tolerance_in_range(f->Tolerance())) return false;
  const gp_Ax3* plane = plane_of(f->Surface());
  if (!plane || !within_reach(plane->Location())) return false;

  TopoDS_Iterator wires(face, Standard_False, Standard_False);
  if (!wires.More()) return false;
  const TopoDS_Shape wire = wires.Value();
  wires.Next();
  if (wires.More() || wire.ShapeType() != TopAbs_WIRE || wire.Orientation() != TopAbs_FORWARD ||
      !at_origin(wire.Location()))
    return false;

  std::array<Side, 3> sides;
  int n = 0;
  for (TopoDS_Iterator it(wire, Standard_False, Standard_False); it.More(); it.Next(), ++n)
    if (n == 3 || !edge_agrees(it.Value(), f->Surface().get(), sides[n])) return false;
  if (n != 3) return false;

  double tol = f->Tolerance();
  for (int k = 0; k < 3; ++k) {
    const Side& s = sides[k];
    const Side& next = sides[(k + 1) % 3];
    // Three different edges and corners, each side starting where the one before it ends, in 3D and on
    // the face's parameter plane alike.
    if (s.edge == next.edge || s.from == next.from || s.to != next.from) return false;
    if (s.uv_to.Distance(next.uv_from) > kAgree * std::min(s.tolerance, next.tolerance)) return false;
    if (!vertex_agrees(*s.from)) return false;
    const gp_Pnt& p = s.from->Pnt();
    if (off_plane(*plane, p) > kAgree * s.from->Tolerance()) return false;
    tol = std::max(tol, s.tolerance);
  }

  // The corners run round anticlockwise on the plane (the face is the inside of its wire) and the
  // triangle is nowhere near flat: each corner far from the opposite side, no corner nearly straight or
  // nearly closed.
  const gp_Vec2d ab(sides[0].uv_from, sides[1].uv_from), bc(sides[1].uv_from, sides[2].uv_from),
      ca(sides[2].uv_from, sides[0].uv_from);
  const double twice_area = ab.Crossed(bc);
  const double la = ab.Magnitude(), lb = bc.Magnitude(), lc = ca.Magnitude();
  if (!(twice_area > 0) || !std::isfinite(twice_area)) return false;
  if (twice_area < kSeparation * tol * std::max({la, lb, lc})) return false;
  if (twice_area < kLeastSine * std::max({la * lb, lb * lc, lc * la})) return false;
  return true;
}

}  // namespace korvel::kernel
