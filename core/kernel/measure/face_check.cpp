// Faces proved sound from their own data: a flat three-sided face, a form's patch. Everything here is a
// sufficient condition: the face, its wire, edges and vertices must hold exactly the kinds of data this file
// can measure (a plane and straight lines, or a cubic patch and cubic curves; their parameter lines, points on
// them; no locations, no meshes), and every measure must clear its limit by a wide margin. Anything else is
// left to OpenCASCADE's checker.
#include "kernel/measure/face_check.h"

#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_PointRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Iterator.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/base/union_find.h"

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
const gp_Ax1* line_of(const Geom_Curve* c) {
  const auto* l = dynamic_cast<const Geom_Line*>(c);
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
      const gp_Ax1* l = line_of(r->Curve().get());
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

// One side of a face, an edge of its wire as the face sees it.
struct Side {
  const BRep_TVertex* from = nullptr;  // where the side starts, walking the wire
  const BRep_TVertex* to = nullptr;
  const void* edge = nullptr;
  gp_Pnt2d uv_from, uv_to;  // its ends on the face's parameter plane
  double tolerance = 0;
};

// The edge's one 3D curve, with no location, and its range; null when it has none or more than one.
const Geom_Curve* curve_3d(const BRep_TEdge& e, double& first, double& last) {
  const Geom_Curve* curve = nullptr;
  for (const Handle(BRep_CurveRepresentation)& r : e.Curves()) {
    if (!r->IsCurve3D()) continue;
    if (curve || !at_origin(r->Location()) || r->Curve3D().IsNull()) return nullptr;
    curve = r->Curve3D().get();
    static_cast<const BRep_GCurve*>(r.get())->Range(first, last);
  }
  return curve;
}

// An edge as a wire holds it: walked forwards or backwards, flagged same-range and same-parameter, not
// degenerated, with a tolerance in range and two different vertices, one at the start of its range and
// one at its end.
struct PlainEdge {
  const BRep_TEdge* e = nullptr;
  TopAbs_Orientation along = TopAbs_FORWARD;
  const BRep_TVertex* first = nullptr;
  const BRep_TVertex* last = nullptr;
  double tol = 0;
  const Geom_Curve* curve = nullptr;  // its one 3D curve, over [f, l]
  double f = 0, l = 0;
};

bool plain_edge(const TopoDS_Shape& shape, PlainEdge& out) {
  if (shape.ShapeType() != TopAbs_EDGE || !at_origin(shape.Location())) return false;
  out.along = shape.Orientation();
  if (out.along != TopAbs_FORWARD && out.along != TopAbs_REVERSED) return false;
  out.e = dynamic_cast<const BRep_TEdge*>(shape.TShape().get());
  if (!out.e || out.e->Degenerated() || !out.e->SameParameter() || !out.e->SameRange()) return false;
  out.tol = out.e->Tolerance();
  if (!tolerance_in_range(out.tol)) return false;
  int vertices = 0;
  for (TopoDS_Iterator it(shape, Standard_False, Standard_False); it.More(); it.Next(), ++vertices) {
    const TopoDS_Shape& v = it.Value();
    if (v.ShapeType() != TopAbs_VERTEX || !at_origin(v.Location())) return false;
    const auto* tv = dynamic_cast<const BRep_TVertex*>(v.TShape().get());
    if (!tv) return false;
    if (v.Orientation() == TopAbs_FORWARD)
      out.first = tv;
    else if (v.Orientation() == TopAbs_REVERSED)
      out.last = tv;
    else
      return false;
  }
  if (vertices != 2 || !out.first || !out.last || out.first == out.last) return false;
  out.curve = curve_3d(*out.e, out.f, out.l);
  return out.curve != nullptr;
}

// The side a plain edge makes, walked as the wire walks it.
void walk(const PlainEdge& pe, const gp_Pnt2d& uv_first, const gp_Pnt2d& uv_last, Side& side) {
  const bool forward = pe.along == TopAbs_FORWARD;
  side.uv_from = forward ? uv_first : uv_last;
  side.uv_to = forward ? uv_last : uv_first;
  side.from = forward ? pe.first : pe.last;
  side.to = forward ? pe.last : pe.first;
  side.edge = pe.e;
  side.tolerance = std::max({pe.tol, pe.first->Tolerance(), pe.last->Tolerance()});
}

// Calls `fn(line, surface, first, last)` for each of the edge's other curves, which must all be parameter
// lines on surfaces, with no location; false when one is not, or when `fn` says false.
template <class Fn>
bool each_parameter_line(const BRep_TEdge& e, Fn&& fn) {
  for (const Handle(BRep_CurveRepresentation)& r : e.Curves()) {
    if (r->IsCurve3D()) continue;
    if (!r->IsCurveOnSurface() || r->IsCurveOnClosedSurface() || !at_origin(r->Location())) return false;
    const gp_Ax2d* line = line_of(r->PCurve());
    if (!line) return false;
    double first = 0, last = 0;
    static_cast<const BRep_GCurve*>(r.get())->Range(first, last);
    if (!fn(*line, r->Surface(), first, last)) return false;
  }
  return true;
}

// The edge's one straight 3D curve and its parameter lines all agree along its range, its two vertices
// sit at the ends of every one of them; `side` gets the ends as the wire walks it on `surface`.
bool edge_agrees(const TopoDS_Shape& shape, const Geom_Surface* surface, Side& side) {
  PlainEdge pe;
  if (!plain_edge(shape, pe)) return false;
  const auto& [e, along, first, last, tol, curve, f, l] = pe;
  const gp_Ax1* line = line_of(curve);
  if (!line || !std::isfinite(f) || !std::isfinite(l) || !(l > f)) return false;
  const gp_Pnt at_f = on_line(*line, f), at_l = on_line(*line, l);
  const double close = kAgree * std::min({tol, first->Tolerance(), last->Tolerance()});
  if (!within_reach(at_f) || !within_reach(at_l) || at_f.Distance(first->Pnt()) > close ||
      at_l.Distance(last->Pnt()) > close)
    return false;

  int on_face = 0;
  const bool agree =
      each_parameter_line(*e, [&](const gp_Ax2d& pline, const Handle(Geom_Surface)& s, double pf, double pl) {
        const gp_Ax3* plane = plane_of(s);
        if (!plane || pf != f || pl != l) return false;
        // Both lines are affine in the parameter, so their distance is convex along it: agreeing at both ends
        // they agree everywhere between.
        const gp_Pnt2d uv_f = on_line(pline, f), uv_l = on_line(pline, l);
        if (on_plane(*plane, uv_f).Distance(at_f) > close || on_plane(*plane, uv_l).Distance(at_l) > close)
          return false;
        if (s.get() == surface) {
          ++on_face;
          walk(pe, uv_f, uv_l, side);
        }
        return true;
      });
  return agree && on_face == 1;
}

// A face as a shell holds it: forwards, with no location, no mesh, a tolerance in range, and bounded by
// its surface's own parameter rectangle or not as asked.
const BRep_TFace* plain_face(const TopoDS_Face& face, bool natural) {
  if (face.Orientation() != TopAbs_FORWARD || !at_origin(face.Location())) return nullptr;
  const auto* f = dynamic_cast<const BRep_TFace*>(face.TShape().get());
  if (!f || f->NaturalRestriction() != natural || !f->Triangulation().IsNull() || !at_origin(f->Location()) ||
      !tolerance_in_range(f->Tolerance()))
    return nullptr;
  return f;
}

// The face's one wire, forwards and with no location; null when it has anything else.
TopoDS_Shape only_wire(const TopoDS_Face& face) {
  TopoDS_Iterator wires(face, Standard_False, Standard_False);
  if (!wires.More()) return {};
  const TopoDS_Shape wire = wires.Value();
  wires.Next();
  if (wires.More() || wire.ShapeType() != TopAbs_WIRE || wire.Orientation() != TopAbs_FORWARD ||
      !at_origin(wire.Location()))
    return {};
  return wire;
}

}  // namespace

bool flat_triangle_proved_sound(const TopoDS_Face& face) {
  const BRep_TFace* f = plain_face(face, false);
  if (!f) return false;
  const gp_Ax3* plane = plane_of(f->Surface());
  if (!plane || !within_reach(plane->Location())) return false;

  const TopoDS_Shape wire = only_wire(face);
  if (wire.IsNull()) return false;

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

namespace {

// The poles of the cubic piece between parameters a < b of one of a cubic patch's borders: its row of poles
// `line` along u, or its column `line` along v. The piece must lie in one span of the knots; its poles are
// the border's blossom at (a, a, a), (a, a, b), (a, b, b), (b, b, b), by de Boor's steps with a and b.
bool border_piece(const Geom_BSplineSurface& patch, bool along_u, int line, double a, double b,
                  std::array<gp_Pnt, 4>& q) {
  const TColgp_Array2OfPnt& poles = patch.Poles();
  const int n = along_u ? patch.NbUPoles() : patch.NbVPoles();
  const int nknots = along_u ? patch.NbUKnots() : patch.NbVKnots();
  // the flat knots, each as often as its multiplicity (kept per thread: a patch's border may have hundreds)
  static thread_local std::vector<double> t;
  t.clear();
  for (int k = 1; k <= nknots; ++k) {
    const int mult = along_u ? patch.UMultiplicity(k) : patch.VMultiplicity(k);
    t.insert(t.end(), static_cast<std::size_t>(mult), along_u ? patch.UKnot(k) : patch.VKnot(k));
  }
  if (t.size() != static_cast<std::size_t>(n) + 4) return false;
  int span = -1;  // the flat index of the span's start
  for (int i = 3; i < n; ++i)
    if (t[static_cast<std::size_t>(i)] <= a && b <= t[static_cast<std::size_t>(i + 1)] &&
        t[static_cast<std::size_t>(i)] < t[static_cast<std::size_t>(i + 1)])
      span = i;
  if (span < 0) return false;
  auto pole = [&](int i) {
    return along_u ? poles(poles.LowerRow() + i, poles.LowerCol() + line)
                   : poles(poles.LowerRow() + line, poles.LowerCol() + i);
  };
  auto blossom = [&](const std::array<double, 3>& x) {
    std::array<gp_XYZ, 4> d;
    for (int k = 0; k < 4; ++k) d[static_cast<std::size_t>(k)] = pole(span - 3 + k).XYZ();
    for (int r = 1; r <= 3; ++r) {
      for (int k = 3; k >= r; --k) {
        const int i = span - 3 + k;
        const double lo = t[static_cast<std::size_t>(i)], hi = t[static_cast<std::size_t>(i + 4 - r)];
        const double alpha = (x[static_cast<std::size_t>(r - 1)] - lo) / (hi - lo);
        d[static_cast<std::size_t>(k)] =
            (1 - alpha) * d[static_cast<std::size_t>(k - 1)] + alpha * d[static_cast<std::size_t>(k)];
      }
    }
    return gp_Pnt(d[3]);
  };
  q = {blossom({a, a, a}), blossom({a, a, b}), blossom({a, b, b}), blossom({b, b, b})};
  return true;
}

// A cubic patch bounded by its own parameter rectangle, clamped at its borders.
const Geom_BSplineSurface* cubic_patch(const Handle(Geom_Surface)& s) {
  const auto* p = dynamic_cast<const Geom_BSplineSurface*>(s.get());
  if (!p || p->UDegree() != 3 || p->VDegree() != 3 || p->IsURational() || p->IsVRational() || p->IsUPeriodic() ||
      p->IsVPeriodic())
    return nullptr;
  if (p->UMultiplicity(1) != 4 || p->UMultiplicity(p->NbUKnots()) != 4 || p->VMultiplicity(1) != 4 ||
      p->VMultiplicity(p->NbVKnots()) != 4)
    return nullptr;
  return p;
}

// A patch's border under a parameter line that runs one unit along it from `origin`: the poles of the
// piece of border it runs over, in the line's direction.
bool border_under(const Geom_BSplineSurface& patch, const gp_Ax2d& line, std::array<gp_Pnt, 4>& q) {
  double u1, u2, v1, v2;
  patch.Bounds(u1, u2, v1, v2);
  const gp_Pnt2d& o = line.Location();
  const gp_Dir2d& d = line.Direction();
  bool along_u = true;
  int border = 0;
  double start = 0, step = 0;
  if (d.Y() == 0 && (d.X() == 1 || d.X() == -1) && (o.Y() == v1 || o.Y() == v2)) {
    border = o.Y() == v1 ? 0 : patch.NbVPoles() - 1;
    start = o.X();
    step = d.X();
  } else if (d.X() == 0 && (d.Y() == 1 || d.Y() == -1) && (o.X() == u1 || o.X() == u2)) {
    along_u = false;
    border = o.X() == u1 ? 0 : patch.NbUPoles() - 1;
    start = o.Y();
    step = d.Y();
  } else {
    return false;
  }
  const double from = step > 0 ? start : start - 1;
  if (!border_piece(patch, along_u, border, from, from + 1, q)) return false;
  if (step < 0) std::reverse(q.begin(), q.end());
  return true;
}

// A form edge: one cubic Bezier curve over [0, 1], its vertices at its end poles, and on every patch it
// bounds a unit parameter line along a border whose piece there has poles within the agreement of its own.
bool form_edge_agrees(const TopoDS_Shape& shape, const Geom_Surface* surface, Side& side) {
  PlainEdge pe;
  if (!plain_edge(shape, pe)) return false;
  const auto& [e, along, first, last, tol, curve, f, l] = pe;
  const auto* bezier = dynamic_cast<const Geom_BezierCurve*>(curve);
  if (!bezier || bezier->Degree() != 3 || bezier->IsRational() || f != 0 || l != 1) return false;
  std::array<gp_Pnt, 4> p;
  for (int i = 0; i < 4; ++i) {
    p[static_cast<std::size_t>(i)] = bezier->Pole(i + 1);
    if (!within_reach(p[static_cast<std::size_t>(i)])) return false;
  }
  const double close = kAgree * std::min({tol, first->Tolerance(), last->Tolerance()});
  if (p[0].Distance(first->Pnt()) > close || p[3].Distance(last->Pnt()) > close) return false;
  if (p[0].Distance(p[3]) < kSeparation * std::max({tol, first->Tolerance(), last->Tolerance()})) return false;

  int on_face = 0;
  const bool agree =
      each_parameter_line(*e, [&](const gp_Ax2d& pline, const Handle(Geom_Surface)& s, double pf, double pl) {
        const Geom_BSplineSurface* patch = cubic_patch(s);
        if (!patch || pf != 0 || pl != 1) return false;
        // The edge and the border under its parameter line are both cubic over [0, 1]: they differ by the cubic
        // whose poles are their poles' differences, which lies within the largest of them.
        std::array<gp_Pnt, 4> q;
        if (!border_under(*patch, pline, q)) return false;
        for (std::size_t i = 0; i < 4; ++i)
          if (p[i].Distance(q[i]) > close) return false;
        if (s.get() == surface) {
          ++on_face;
          walk(pe, pline.Location(), pline.Location().Translated(gp_Vec2d(pline.Direction())), side);
        }
        return true;
      });
  return agree && on_face == 1;
}

}  // namespace

bool form_patch_proved_sound(const TopoDS_Face& face) {
  const BRep_TFace* f = plain_face(face, true);
  if (!f) return false;
  const Geom_BSplineSurface* patch = cubic_patch(f->Surface());
  if (!patch) return false;
  double u1, u2, v1, v2;
  patch->Bounds(u1, u2, v1, v2);
  const double width = u2 - u1, height = v2 - v1;
  if (!(width >= 1) || !(height >= 1) || width != std::floor(width) || height != std::floor(height)) return false;

  const TopoDS_Shape wire = only_wire(face);
  if (wire.IsNull()) return false;

  // One unit edge per span round the rectangle.
  const std::size_t expected = static_cast<std::size_t>(2 * (width + height));
  std::vector<Side> sides;
  sides.reserve(expected);
  for (TopoDS_Iterator it(wire, Standard_False, Standard_False); it.More(); it.Next()) {
    if (sides.size() == expected) return false;
    sides.emplace_back();
    if (!form_edge_agrees(it.Value(), f->Surface().get(), sides.back())) return false;
  }
  if (sides.size() != expected) return false;

  // Each edge starts where the one before it ends, in 3D and on the parameter plane, no corner is passed
  // twice, and the loop runs once round the rectangle anticlockwise: every edge lies on its border (above),
  // so a loop of them enclosing the rectangle's whole area with no corner repeated goes round it once.
  double twice_area = 0;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const Side& s = sides[k];
    const Side& next = sides[(k + 1) % sides.size()];
    if (s.to != next.from || s.uv_to.Distance(next.uv_from) > 1e-12 * (1 + std::abs(u2) + std::abs(v2))) return false;
    if (!vertex_agrees(*s.from)) return false;
    twice_area += s.uv_from.X() * s.uv_to.Y() - s.uv_to.X() * s.uv_from.Y();
  }
  std::vector<const void*> corners, edges;
  corners.reserve(sides.size());
  edges.reserve(sides.size());
  for (const Side& side : sides) {
    corners.push_back(side.from);
    edges.push_back(side.edge);
  }
  for (std::vector<const void*>* list : {&corners, &edges}) {
    std::sort(list->begin(), list->end());
    if (std::adjacent_find(list->begin(), list->end()) != list->end()) return false;
  }
  return std::abs(twice_area - 2 * width * height) <= 1e-9 * width * height;
}

bool shell_proved_sound(const TopoDS_Shell& shell, bool in_solid) {
  if (!at_origin(shell.Location())) return false;
  // Per edge, the first face that runs it, which way, and how many faces do.
  struct Use {
    int face = -1;
    TopAbs_Orientation along = TopAbs_FORWARD;
    int count = 0;
  };
  std::unordered_map<const TopoDS_TShape*, Use> uses;
  std::unordered_set<const TopoDS_TShape*> listed;
  std::vector<int> parent;
  int faces = 0;
  for (TopoDS_Iterator f(shell); f.More(); f.Next(), ++faces) {
    const TopoDS_Shape& face = f.Value();
    const TopAbs_Orientation o = face.Orientation();
    if (face.ShapeType() != TopAbs_FACE || (o != TopAbs_FORWARD && o != TopAbs_REVERSED) ||
        !at_origin(face.Location()) || !listed.insert(face.TShape().get()).second)
      return false;
    parent.push_back(faces);
    for (TopoDS_Iterator w(face); w.More(); w.Next()) {
      if (w.Value().ShapeType() != TopAbs_WIRE) return false;
      for (TopoDS_Iterator e(w.Value()); e.More(); e.Next()) {
        const TopoDS_Shape& edge = e.Value();
        const TopAbs_Orientation along = edge.Orientation();
        if (edge.ShapeType() != TopAbs_EDGE || (along != TopAbs_FORWARD && along != TopAbs_REVERSED) ||
            !at_origin(edge.Location()))
          return false;
        const auto* te = dynamic_cast<const BRep_TEdge*>(edge.TShape().get());
        if (!te || te->Degenerated()) return false;
        Use& u = uses[te];
        if (u.count == 0) {
          u = {faces, along, 1};
        } else if (u.count == 1 && u.face != faces && u.along != along) {
          ++u.count;
          parent[static_cast<std::size_t>(root_of(parent, faces))] = root_of(parent, u.face);
        } else {
          return false;
        }
      }
    }
  }
  if (faces == 0) return false;
  if (in_solid)
    for (const auto& [edge, u] : uses)
      if (u.count != 2) return false;
  for (int f = 0; f < faces; ++f)
    if (root_of(parent, f) != root_of(parent, 0)) return false;
  return true;
}

}  // namespace korvel::kernel
