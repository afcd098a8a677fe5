// Tapered prisms: every side wall of the profile, outer boundary and holes alike, leans by the taper.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrim_OneAxis.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <LocOpe_DPrism.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec2d.hxx>

#include <algorithm>
#include <cmath>
#include <list>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kernel/base/occt_version.h"
#include "kernel/base/plane_frame.h"
#include "kernel/base/tolerances.h"
#include "kernel/boolean/boolean_ops.h"
#include "kernel/measure/self_intersection.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"
#include "kernel/sweep/extrusion_length.h"

namespace korvel::kernel {
namespace {

// Just short of a right angle: beyond it the side faces no longer meet above the profile.
constexpr double kTaperLimit = 1.5707953267948966;
// How far a point may lie off the far-end plane and still count as on it.
constexpr double kOnPlane = 1e-5;

constexpr const char* kWallsMeet = "the side walls meet before the far end";
constexpr const char* kNotBuilt = "the tapered side walls could not be built";

// The prism rises from the profile's plane along its normal by length; walls lean inwards by angle.
struct Taper {
  gp_Pln plane;
  double length;
  double angle;

  gp_Dir normal() const { return plane.Axis().Direction(); }
  double height_of(const gp_Pnt& p) const { return gp_Vec(plane.Location(), p).Dot(gp_Vec(normal())); }
};

struct Built {
  TopoDS_Shape shape;
  const char* why = nullptr;  // the reason when shape is null
  Names names;                // the sides after the profile's edges, the ends as start and end
};

// The loop's face with the names of its edges.
struct Loop {
  TopoDS_Face face;
  Names names;
};

// What the evolved prism and the cone made of the profile: a list of faces per edge.
template <class Faces>
class MadeFromEdges final : public History {
 public:
  explicit MadeFromEdges(Faces faces) : faces_(std::move(faces)) {}
  const TopTools_ListOfShape& modified(const TopoDS_Shape&) override { return none_; }
  const TopTools_ListOfShape& generated(const TopoDS_Shape& s) override { return faces_(s); }
  bool deleted(const TopoDS_Shape&) override { return false; }

 private:
  Faces faces_;
  TopTools_ListOfShape none_;
};

// Two arcs meeting at a corner draft into two cones, and OpenCASCADE's intersection of those can run
// for ever; such loops go to the evolved prism.
bool has_arc_to_arc_corner(const TopoDS_Face& face) {
  for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
    int first = -1, previous = -1, count = 0;
    for (BRepTools_WireExplorer e(TopoDS::Wire(w.Current()), face); e.More(); e.Next(), ++count) {
      const int circular = BRepAdaptor_Curve(e.Current()).GetType() == GeomAbs_Circle ? 1 : 0;
      if (count == 0)
        first = circular;
      else if (previous == 1 && circular == 1)
        return true;
      previous = circular;
    }
    if (count > 1 && previous == 1 && first == 1) return true;
  }
  return false;
}

// The straight prism with every side wall drafted about the profile's plane: planes stay planes and
// cylinders become cones, so the body is an exact frustum with sharp corners and its holes drafted
// like its outline. Null when a wall cannot be drafted (curves OpenCASCADE does not draft) or the
// drafted walls do not close up (an edge of the profile shrinks away on the way).
Built drafted_prism(const Loop& loop, const Taper& t) {
  const TopoDS_Face& face = loop.face;
  if (has_arc_to_arc_corner(face)) return {};
  try {
    BRepPrimAPI_MakePrism prism(face, gp_Vec(t.normal()) * t.length, /*Copy=*/true, /*Canonize=*/true);
    const TopoDS_Shape solid = prism.Shape();
    const Names swept = name_sweep(face, loop.names, prism, solid);
    BRepOffsetAPI_DraftAngle draft(solid);
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(solid, TopAbs_FACE, faces);
    for (int i = 1; i <= faces.Extent(); ++i) {
      const TopoDS_Face& wall = TopoDS::Face(faces(i));
      if (wall.IsSame(prism.FirstShape()) || wall.IsSame(prism.LastShape())) continue;
      draft.Add(wall, t.normal(), t.angle, t.plane);
      if (!draft.AddDone()) return {};
    }
    draft.Build(thread_progress());
    // Steep drafts of cylinders can come back done but broken.
    if (!draft.IsDone() || !BRepCheck_Analyzer(draft.Shape()).IsValid()) return {};
    BuilderHistory history(draft);
    return {draft.Shape(), nullptr, carry_names({{solid, swept}}, history, draft.Shape(), false)};
  } catch (const Standard_Failure&) {
    return {};
  }
}

// The faces made of one profile edge in order along the edge from its start (by where each face's centre of
// mass lies along it), the other shapes after them as they came.
TopTools_ListOfShape in_order_along(const TopoDS_Edge& edge, const TopTools_ListOfShape& made) {
  double first = 0, last = 0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  std::vector<std::pair<double, TopoDS_Shape>> faces;
  TopTools_ListOfShape out, others;
  for (const TopoDS_Shape& s : made) {
    if (s.ShapeType() != TopAbs_FACE || curve.IsNull()) {
      others.Append(s);
      continue;
    }
    GProp_GProps props;
    BRepGProp::SurfaceProperties(s, props);
    GeomAPI_ProjectPointOnCurve project(props.CentreOfMass(), curve, first, last);
    faces.emplace_back(project.NbPoints() > 0 ? project.LowerDistanceParameter() : last, s);
  }
  std::stable_sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [at, face] : faces) out.Append(face);
  out.Append(others);
  return out;
}

// OpenCASCADE's evolved prism: it follows an edge that shrinks away, and it drafts any curve, but it
// rounds corners that grow, loses holes and falls over on small circles (never handed one here).
Built evolved_prism(const Loop& loop, const Taper& t) {
  const TopoDS_Face& face = loop.face;
  // It crashes on outlines that cross themselves.
  if (!BRepCheck_Analyzer(face).IsValid()) return {};
  try {
    LocOpe_DPrism dprism(face, t.length / std::cos(t.angle), t.angle);
    if (!dprism.IsDone()) return {};
    TopoDS_Shape result = dprism.Shape();
    if (!result.IsNull() && result.ShapeType() == TopAbs_SHELL) {
      result = BRepBuilderAPI_MakeSolid(TopoDS::Shell(result)).Solid();
    }
    // It cuts a wall in pieces (an ellipse's in four) and lists them in an order that changes from one run to the
    // next: they are named in order along their edge, so each piece has the same name every time.
    std::list<TopTools_ListOfShape> ordered;
    MadeFromEdges history([&dprism, &ordered](const TopoDS_Shape& s) -> const TopTools_ListOfShape& {
      const TopTools_ListOfShape& made = dprism.Shapes(s);
      if (made.Extent() < 2 || s.ShapeType() != TopAbs_EDGE) return made;
      return ordered.emplace_back(in_order_along(TopoDS::Edge(s), made));
    });
    return {result, nullptr,
            name_sides_and_caps({{face, loop.names}}, history, dprism.FirstShape(), dprism.LastShape(), result)};
  } catch (const Standard_Failure&) {
    return {};
  }
}

bool turns_back(const gp_Vec& out, const gp_Vec& in) {
  const double m = out.Magnitude() * in.Magnitude();
  return m > 0 && out.Dot(in) / m < -0.9999;
}

// The circle of a loop that is one full circle.
std::optional<gp_Circ> full_circle(const TopoDS_Wire& wire) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(wire, TopAbs_EDGE, edges);
  if (edges.Extent() != 1) return std::nullopt;
  BRepAdaptor_Curve curve(TopoDS::Edge(edges(1)));
  if (curve.GetType() != GeomAbs_Circle || !BRep_Tool::IsClosed(edges(1))) return std::nullopt;
  return curve.Circle();
}

// The primitive's names: its wall after the circle's edge, its ends as start and end.
template <class Primitive>
Built named_round(Primitive& made, const Loop& loop) {
  const TopoDS_Shape shape = made.Shape();
  BRepPrim_OneAxis& round = *static_cast<BRepPrim_OneAxis*>(made.OneAxis());
  TopTools_ListOfShape wall, none;
  wall.Append(round.LateralFace());
  MadeFromEdges history([&wall, &none](const TopoDS_Shape& s) -> const TopTools_ListOfShape& {
    return s.ShapeType() == TopAbs_EDGE ? wall : none;
  });
  return {shape, nullptr,
          name_sides_and_caps({{loop.face, loop.names}}, history, round.BottomFace(), round.TopFace(), shape)};
}

// A circle's tapered prism is a truncated cone, made as one.
Built cone_frustum(const gp_Circ& circle, const Loop& loop, const Taper& t) {
  const double r1 = circle.Radius();
  const double r2 = r1 - t.length * std::tan(t.angle);
  if (r2 <= kOnPlane) return {{}, kWallsMeet};
  const gp_Ax2 axis(circle.Location(), t.normal(), circle.XAxis().Direction());
  if (std::abs(r2 - r1) < 1e-9) {
    BRepPrimAPI_MakeCylinder cylinder(axis, r1, t.length);
    return named_round(cylinder, loop);
  }
  BRepPrimAPI_MakeCone cone(axis, r1, r2, t.length);
  return named_round(cone, loop);
}

// One loop's face: a circle as a cone, else drafted, else evolved.
Built loop_prism(const Loop& loop, const Taper& t) {
  if (auto circle = full_circle(BRepTools::OuterWire(loop.face))) return cone_frustum(*circle, loop, t);
  if (Built s = drafted_prism(loop, t); !s.shape.IsNull()) return s;
  if (Built s = evolved_prism(loop, t); !s.shape.IsNull()) return s;
  return {{}, kNotBuilt};
}

// Drafted in one piece where it can be; otherwise a face with holes is the outline's prism less each
// hole's prism, the holes leaning the other way (a hole widens as the outline narrows).
Built tapered_solid(const Loop& profile, const Taper& t) {
  const TopoDS_Face& face = profile.face;
  TopTools_IndexedMapOfShape wires;
  TopExp::MapShapes(face, TopAbs_WIRE, wires);
  if (wires.Extent() == 1) return loop_prism(profile, t);
  if (Built s = drafted_prism(profile, t); !s.shape.IsNull()) return s;

  const TopoDS_Wire outer_wire = BRepTools::OuterWire(face);
  TopoDS_Face outline = make_face_fixed(t.plane.Position(), outer_wire);
  if (outline.IsNull()) return {{}, kNotBuilt};
  Built outer = loop_prism({outline, profile.names}, t);
  if (outer.shape.IsNull()) return outer;
  std::vector<NamedInput> named{{outer.shape, outer.names}};
  TopTools_ListOfShape args, tools;
  args.Append(outer.shape);
  const Taper inverse{t.plane, t.length, -t.angle};
  for (int i = 1; i <= wires.Extent(); ++i) {
    const TopoDS_Wire& wire = TopoDS::Wire(wires(i));
    if (wire.IsSame(outer_wire)) continue;
    TopoDS_Face hole = make_face_fixed(t.plane.Position(), wire);
    if (hole.IsNull()) continue;
    Built cutter = loop_prism({hole, profile.names}, inverse);
    if (cutter.shape.IsNull()) return cutter;
    tools.Append(cutter.shape);
    named.push_back({cutter.shape, cutter.names});
  }
  BRepAlgoAPI_Cut cut;
  if (!run_boolean(args, tools, cut, kNotBuilt)) return {{}, kNotBuilt};
  BuilderHistory history(cut);
  return {cut.Shape(), nullptr, carry_names(named, history, cut.Shape(), false)};
}

// Two curves of a loop that leave a corner along the same line: drafted, their walls touch along the
// whole height and OpenCASCADE's surface intersection can run for ever.
bool has_cusp(const TopoDS_Face& face) {
  for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
    gp_Vec first_in, last_out;
    bool first = true;
    for (BRepTools_WireExplorer e(TopoDS::Wire(w.Current()), face); e.More(); e.Next()) {
      BRepAdaptor_Curve curve(e.Current());
      const bool reversed = e.Current().Orientation() == TopAbs_REVERSED;
      gp_Pnt p;
      gp_Vec start, end;
      curve.D1(reversed ? curve.LastParameter() : curve.FirstParameter(), p, start);
      curve.D1(reversed ? curve.FirstParameter() : curve.LastParameter(), p, end);
      if (reversed) start.Reverse(), end.Reverse();
      if (first)
        first_in = start, first = false;
      else if (turns_back(last_out, start))
        return true;
      last_out = end;
    }
    if (!first && turns_back(last_out, first_in)) return true;
  }
  return false;
}

// Cutting a hole that touches the outline can leave an edge too short to offset; the evolved prism
// crashes on one.
bool has_tiny_edge(const TopoDS_Face& face) {
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(face, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
    if (BRep_Tool::Degenerated(edge)) continue;
    if (GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(edge)) < korvel::tolerance::kSmallestProfile) return true;
  }
  return false;
}

// A loop that runs through one of its own points (a spline whose fit points come back to an earlier
// one, an outline pinched to a point) crashes the evolved prism's medial-axis code. The loop is followed
// as a fine polyline in the profile's plane; two of its pieces that are not neighbours must not meet.
constexpr int kTouchSamples = 48;

double segment_gap(const gp_Pnt2d& a, const gp_Pnt2d& b, const gp_Pnt2d& c, const gp_Pnt2d& d) {
  auto cross = [](const gp_Pnt2d& o, const gp_Pnt2d& p, const gp_Pnt2d& q) {
    return (p.X() - o.X()) * (q.Y() - o.Y()) - (p.Y() - o.Y()) * (q.X() - o.X());
  };
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
  auto to_segment = [](const gp_Pnt2d& p, const gp_Pnt2d& s, const gp_Pnt2d& e) {
    const gp_Vec2d se(s, e), sp(s, p);
    const double len2 = se.SquareMagnitude();
    const double u = len2 > 0 ? std::clamp(se.Dot(sp) / len2, 0.0, 1.0) : 0.0;
    return p.Distance(gp_Pnt2d(s.XY() + se.XY() * u));
  };
  return std::min({to_segment(a, c, d), to_segment(b, c, d), to_segment(c, a, b), to_segment(d, a, b)});
}

bool touches_itself(const TopoDS_Face& face, const gp_Pln& plane) {
  for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
    std::vector<gp_Pnt2d> points;
    for (BRepTools_WireExplorer e(TopoDS::Wire(w.Current()), face); e.More(); e.Next()) {
      BRepAdaptor_Curve curve(e.Current());
      const bool reversed = e.Current().Orientation() == TopAbs_REVERSED;
      const double first = curve.FirstParameter(), last = curve.LastParameter();
      const int samples = curve.GetType() == GeomAbs_Line ? 1 : kTouchSamples;
      for (int i = 0; i < samples; ++i) {
        const double f = static_cast<double>(i) / samples;
        const gp_Pnt p = curve.Value(reversed ? last - f * (last - first) : first + f * (last - first));
        double u = 0, v = 0;
        ElSLib::Parameters(plane, p, u, v);
        points.emplace_back(u, v);
      }
    }
    const std::size_t n = points.size();
    if (n < 4) continue;
    double size = 0;
    for (const gp_Pnt2d& p : points) size = std::max({size, std::abs(p.X()), std::abs(p.Y())});
    const double tol = korvel::tolerance::kDegenerateLength * std::max(1.0, size);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 2; j < n; ++j) {
        if (i == 0 && j == n - 1) continue;  // the closing piece meets the first at the loop's start
        if (segment_gap(points[i], points[(i + 1) % n], points[j], points[(j + 1) % n]) <= tol) return true;
      }
    }
  }
  return false;
}

int wire_count(const TopoDS_Shape& s) {
  TopTools_IndexedMapOfShape wires;
  TopExp::MapShapes(s, TopAbs_WIRE, wires);
  return wires.Extent();
}

// A far-end face narrower somewhere than the modelling tolerance: two of its edges that share no corner,
// or an edge of it, shorter than that. At the taper where the walls just meet in a ridge OpenCASCADE
// still hands back a face there, a sliver or a bow tie, and a body that reads back invalid elsewhere.
bool pinched(const TopoDS_Face& far_face) {
  constexpr double narrowest = korvel::tolerance::kSmallestProfile;
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(far_face, TopAbs_EDGE, edges);
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& a = TopoDS::Edge(edges(i));
    if (GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(a)) < narrowest) return true;
    TopoDS_Vertex a0, a1;
    TopExp::Vertices(a, a0, a1);
    for (int j = i + 1; j <= edges.Extent(); ++j) {
      const TopoDS_Edge& b = TopoDS::Edge(edges(j));
      TopoDS_Vertex b0, b1;
      TopExp::Vertices(b, b0, b1);
      if (a0.IsSame(b0) || a0.IsSame(b1) || a1.IsSame(b0) || a1.IsSame(b1)) continue;
      BRepExtrema_DistShapeShape gap(a, b);
      if (gap.IsDone() && gap.Value() < narrowest) return true;
    }
  }
  return false;
}

// A taper fits when the prism reaches the far end with the profile's own shape: a valid solid, no cone
// of a drafted circle narrowing to its tip on the way, and one far-end face with as many loops as the
// profile, nowhere pinched to a ridge. A loop that closes, or walls that run into each other, break one of
// these; the self-intersection check catches walls that cross between the ends.
bool fits(const TopoDS_Shape& prism, const TopoDS_Face& profile, const Taper& t) {
  if (!BRepCheck_Analyzer(prism).IsValid()) return false;
  const double tol = kOnPlane * std::max(1.0, t.length);
  int far_faces = 0, far_wires = 0;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(prism, TopAbs_FACE, faces);
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face& f = TopoDS::Face(faces(i));
    BRepAdaptor_Surface surface(f, /*Restriction=*/false);
    if (surface.GetType() == GeomAbs_Cone) {
      const double tip = t.height_of(surface.Cone().Apex());
      if (tip > tol && tip < t.length + tol) return false;
    } else if (surface.GetType() == GeomAbs_Plane) {
      const gp_Pln pln = surface.Plane();
      if (pln.Axis().Direction().IsParallel(t.normal(), 1e-7) &&
          std::abs(t.height_of(pln.Location()) - t.length) < tol) {
        ++far_faces;
        far_wires += wire_count(f);
        if (pinched(f)) return false;
      }
    }
  }
  return far_faces == 1 && far_wires == wire_count(profile) && !runs_through_itself(prism);
}

}  // namespace
}  // namespace korvel::kernel

using namespace korvel::kernel;

// Refusals carry reasons of their own; the extrude feature puts them in its taper text.
extern "C" int occt_tapered_prism(int profile_face, double dx, double dy, double dz, double taper_deg) {
  return guarded_as(kNotBuilt, 0, [&] {
    NamedInput named;
    if (!registry_get_named(profile_face, named)) return 0;
    const TopoDS_Shape& s = named.shape;
    if (s.ShapeType() != TopAbs_FACE) {
      set_last_error("a tapered extrusion needs a single profile face");
      return 0;
    }
    const gp_Vec v(dx, dy, dz);
    const double length = v.Magnitude();
    if (std::string why = extrusion_length_problem(length); !why.empty()) {
      set_last_error(why);
      return 0;
    }
    TopoDS_Face face = TopoDS::Face(s);
    BRepAdaptor_Surface surface(face);
    if (surface.GetType() != GeomAbs_Plane) {
      set_last_error("a tapered extrusion needs a flat profile");
      return 0;
    }
    const double angle = taper_deg * std::numbers::pi / 180.0;
    if (std::abs(angle) >= kTaperLimit) {
      set_last_error("taper must be less than 90\u00b0");
      return 0;
    }
    const gp_Pln plane = surface.Plane();
    const bool flip = plane.Axis().Direction().XYZ().Dot(v.XYZ()) / length < 0;
    if (face.Orientation() == TopAbs_REVERSED) face.Orientation(TopAbs_FORWARD);

    const Taper t{plane, length, angle};
    if (has_tiny_edge(face)) {
      set_last_error("the profile has an edge shorter than 0.0001 mm");
      return 0;
    }
    if (has_cusp(face)) {
      set_last_error("the profile has a point where two curves meet tangentially");
      return 0;
    }
    if (touches_itself(face, plane)) {
      set_last_error("a tapered profile must not touch itself");
      return 0;
    }
    Built built = tapered_solid({face, named.names}, t);
    if (built.shape.IsNull()) {
      set_last_error(built.why);
      return 0;
    }
    TopoDS_Shape result = built.shape;
    Names names = built.names;
    if (!fits(result, face, t)) {
      set_last_error(kWallsMeet);
      return 0;
    }
    if (flip) {
      gp_Trsf mirror;
      mirror.SetMirror(gp_Ax2(plane.Location(), plane.Axis().Direction()));
      const TopoDS_Shape mirrored = transformed_copy(result, mirror);
      names = carry_by_order(result, names, mirrored);
      result = mirrored;
    }
    GProp_GProps props;
    BRepGProp::VolumeProperties(result, props);
    if (props.Mass() < 0) result.Reverse();
    const TopoDS_Shape out = unify_named(result, names);
    return registry_put(out, names);
  });
}
