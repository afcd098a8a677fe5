// Shell, offset and thicken: bodies grown or hollowed by offsetting their faces.
#include "kernel/occt_offset.h"

#include <BRepAdaptor_Curve2d.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomLib_IsPlanarSurface.hxx>
#include <TopAbs.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kernel/boolean/boolean_ops.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/place_order.h"
#include "kernel/naming/registry.h"
#include "kernel/offset/shape_volume.h"
#include "kernel/offset/wall_reach.h"
#include "kernel/offset/wall_samples.h"
#include "kernel/refs/resolve_refs.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

namespace {

constexpr double kJoinTolerance = 1e-4;
constexpr const char* kShellFailed =
    "shell failed - the faces could not be offset (try another wall thickness, or fewer faces to remove)";
constexpr const char* kOffsetFailed = "offset failed";
constexpr const char* kThickenSurfaceFailed = "thicken failed (surface too curved for that thickness?)";
constexpr const char* kThickenFailed = "thicken failed";

// Offsets by a number that is not finite never finish; they are refused before any work.
bool finite_or_fail(double value, const char* what) {
  if (std::isfinite(value)) return true;
  set_last_error(std::string(what) + " is not a finite number");
  return false;
}

bool is_valid(const TopoDS_Shape& s) {
  // 7.6's analyser has no exact mode; its checks are those of later releases with exact mode off.
  return BRepCheck_Analyzer(s, /*GeomControls=*/Standard_True, /*theIsParallel=*/Standard_False).IsValid();
}

// How close a rounded face may come to collapsing under a wall: OpenCASCADE's offset turns out bodies that
// are wrong without a word when a face is left with a radius below about 1e-3 mm, or below a share of the
// part's size on larger parts (a rod of radius 100 left with 0.003 mm lost three quarters of its wall).
constexpr double kLeastLeftRadius = 2e-3;
constexpr double kLeastLeftShareOfSize = 1e-4;

double least_left_radius(const TopoDS_Shape& body) {
  Bnd_Box box;
  BRepBndLib::Add(body, box, /*useTriangulation=*/false);
  const double diagonal = box.IsVoid() ? 0 : std::sqrt(box.SquareExtent());
  return std::max(kLeastLeftRadius, kLeastLeftShareOfSize * diagonal);
}

// A rounded face (cylinder, sphere, or a torus's tube) that a wall would offset into a line or a point,
// past it, or too close to it, or a freeform face bending tighter than the wall; the faces to remove are not offset
// and do not count.
struct Collapse {
  double radius = 0;  // 0: no face collapses
  double limit = 0;   // the thickest wall that every rounded face takes (0 or less: no wall fits)
};

// OpenCASCADE's offset does not fail on such a face: it searches without end, or makes a wrong body.
Collapse collapsing_radius(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double thickness) {
  const double least = least_left_radius(body);
  Collapse smallest;
  TopTools_MapOfShape seen;
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    if (!seen.Add(face)) continue;
    bool kept = true;
    for (const TopoDS_Shape& r : removed) kept = kept && !r.IsSame(face);
    if (!kept) continue;
    BRepAdaptor_Surface surface(face);
    double u0, u1, v0, v1;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    gp_Pnt p;
    gp_Vec du, dv;
    surface.D1(0.5 * (u0 + u1), 0.5 * (v0 + v1), p, du, dv);
    gp_Vec normal = du.Crossed(dv);
    if (normal.Magnitude() < 1e-12) continue;
    if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
    double radius = 0;
    gp_Pnt centre;  // of the circle through p whose radius shrinks or grows with the wall
    switch (surface.GetType()) {
      case GeomAbs_Cylinder: {
        const gp_Cylinder c = surface.Cylinder();
        const gp_Ax1 axis = c.Axis();
        radius = c.Radius();
        centre =
            axis.Location().Translated(gp_Vec(axis.Direction()) * gp_Vec(axis.Location(), p).Dot(axis.Direction()));
        break;
      }
      case GeomAbs_Sphere:
        radius = surface.Sphere().Radius();
        centre = surface.Sphere().Location();
        break;
      case GeomAbs_Torus: {
        const gp_Torus t = surface.Torus();
        const gp_Ax3 frame = t.Position();
        const gp_Vec up(frame.Direction());
        gp_Vec out(frame.Location(), p);
        out -= up * out.Dot(up);
        if (out.Magnitude() < 1e-12) continue;
        radius = t.MinorRadius();
        centre = frame.Location().Translated(out.Normalized() * t.MajorRadius());
        break;
      }
      default:
        continue;
    }
    const gp_Vec radial(centre, p);
    if (radial.Magnitude() < 1e-12) continue;
    // A positive wall moves the face inwards, against its normal: a face bulging outwards shrinks.
    const bool bulges = radial.Dot(normal) > 0;
    const double left = bulges ? radius - thickness : radius + thickness;
    if (left <= least && (smallest.radius == 0 || radius < smallest.radius)) smallest = {radius, radius - least};
  }
  // A freeform face folds where it bends tighter than the wall: its offset runs through itself there.
  const double fold = least_freeform_fold_radius(body, removed, thickness);
  if (fold > 0 && fold - std::abs(thickness) <= least && (smallest.radius == 0 || fold < smallest.radius))
    smallest = {fold, fold - least};
  return smallest;
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The limit rounded down to four digits, so a wall of the printed thickness is taken.
std::string limit_text(double v) {
  const double unit = std::pow(10.0, std::floor(std::log10(v)) - 3);
  return number_text(std::floor(v / unit) * unit);
}

// A shell candidate must be a valid shape with material in it, its faces pointing outwards: an inner wall
// removes material from the body, but not all of it; an outer wall is all new material, so it may well
// hold more than the body. An offset that went wrong comes out inside out (a negative volume), whose size
// alone would pass for a wall.
bool accepted_volume(double signed_v, double v0, double thickness) {
  return signed_v > 1e-9 && (thickness < 0 || signed_v < v0 * 0.999999999);
}

bool accepted_shell(const TopoDS_Shape& r, double v0, double thickness) {
  return !r.IsNull() && is_valid(r) && accepted_volume(signed_volume(r), v0, thickness);
}

// Whether a thickening of the signed distance along the faces' normals fits every face: a rounded face it would
// shrink past its axis, or a freeform face bending tighter than it, leaves no body to find. False with the text set.
bool thickness_fits(const TopoDS_Shape& faces, double distance) {
  const TopTools_ListOfShape none;
  const Collapse c = collapsing_radius(faces, none, -distance);
  if (c.radius == 0) return true;
  set_last_error("thicken failed - a thickness of " + number_text(std::abs(distance)) +
                 " mm does not fit a rounded face of radius " + number_text(c.radius) + " mm (" +
                 (c.limit > 0 ? "use less than " + limit_text(c.limit) + " mm)" : "the face is too small)"));
  return false;
}

// Whether a solid grown from faces by the signed distance along their normals holds them and their offsets, checked
// at points both ways, and, where they are whole freeform patches, the volume they sweep.
bool grown_wall_holds(const TopoDS_Shape& faces, const TopoDS_Shape& grown, double distance) {
  const TopTools_ListOfShape none;
  if (const std::optional<double> swept = swept_wall_volume(faces, none, -distance))
    if (std::abs(shape_volume(grown) - *swept) > 1e-2 * *swept) return false;
  return wall_holds(faces, none, grown, -distance, /*keeps_skin=*/true);
}

// A shape and the names of its faces.
struct Named {
  TopoDS_Shape shape;
  Names names;
};

// The faces of a skin offset face by face: a kept face keeps its name, its offset is made from it, and a wall at an
// open face stands on the edge it rises from, named after that edge as the body knew it.
Names name_skin_offset(const NamedInput& body, const std::vector<TopoDS_Face>& kept, History& history,
                       const TopoDS_Shape& result) {
  if (!body.names || body.names->map.IsEmpty()) return nullptr;
  const NameMap& given = *body.names;
  auto out = std::make_shared<NameMap>();
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(result, TopAbs_FACE, faces);
  for (const TopoDS_Face& f : kept) {
    const std::string* name = given.map.Seek(f);
    if (name == nullptr) continue;
    if (faces.Contains(f)) out->map.Bind(f, *name);
    for (const TopTools_ListOfShape* images : {&history.modified(f), &history.generated(f)})
      for (const TopoDS_Shape& image : *images)
        if (!image.IsSame(f) && faces.Contains(image) && !out->map.IsBound(image))
          out->map.Bind(image, korvel::name_of::made_from(naming_feature(), korvel::name_of::Made::from, *name));
  }
  TopTools_IndexedDataMapOfShapeListOfShape body_edges;
  TopExp::MapShapesAndAncestors(body.shape, TopAbs_EDGE, TopAbs_FACE, body_edges);
  for (int i = 1; i <= faces.Extent(); ++i) {
    if (out->map.IsBound(faces(i))) continue;
    for (TopExp_Explorer e(faces(i), TopAbs_EDGE); e.More(); e.Next()) {
      if (!body_edges.Contains(e.Current())) continue;
      const std::string name = element_name(e.Current(), given, &body_edges);
      if (name.empty()) continue;
      out->map.Bind(faces(i), korvel::name_of::made_from(naming_feature(), korvel::name_of::Made::wall, name));
      break;
    }
  }
  return out->map.IsEmpty() ? nullptr : out;
}

// The body's faces other than the removed ones, offset as one skin face by face, with no joins between them: the
// same every time, where the joins of freeform faces depend on the order the builder meets them in. It holds only
// where the faces meet smoothly. The null shape when that fails or the result is not a sound solid of some
// material.
Named skin_offset(const NamedInput& body, const TopTools_ListOfShape& removed, double thickness, double v0) noexcept {
  try {
    TopTools_MapOfShape gone;
    for (const TopoDS_Shape& f : removed) gone.Add(f);
    TopoDS_Builder builder;
    TopoDS_Shell skin;
    builder.MakeShell(skin);
    std::vector<TopoDS_Face> kept;
    for (TopExp_Explorer ex(body.shape, TopAbs_FACE); ex.More(); ex.Next()) {
      if (gone.Contains(ex.Current())) continue;
      builder.Add(skin, ex.Current());
      kept.push_back(TopoDS::Face(ex.Current()));
    }
    if (kept.empty()) return {};
    BRepOffsetAPI_MakeThickSolid simple;
    simple.MakeThickSolidBySimple(skin, -thickness);
    simple.Build(thread_progress());
    if (!simple.IsDone() || simple.Shape().IsNull()) return {};
    const TopoDS_Shape r = simple.Shape();
    if (!accepted_volume(signed_volume(r), v0, thickness) || !is_valid(r)) return {};
    BuilderHistory history(simple);
    return {r, name_skin_offset(body, kept, history, r)};
  } catch (...) {
    return {};
  }
}

// Whether any face of the body other than the removed ones is freeform: not a plane, cylinder, cone, sphere or torus.
bool has_freeform_face(const TopoDS_Shape& body, const TopTools_ListOfShape& removed) {
  TopTools_MapOfShape gone;
  for (const TopoDS_Shape& f : removed) gone.Add(f);
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next()) {
    if (gone.Contains(ex.Current())) continue;
    switch (BRepAdaptor_Surface(TopoDS::Face(ex.Current()), Standard_False).GetType()) {
      case GeomAbs_Plane:
      case GeomAbs_Cylinder:
      case GeomAbs_Cone:
      case GeomAbs_Sphere:
      case GeomAbs_Torus:
        continue;
      default:
        return true;
    }
  }
  return false;
}

// Whether two kept faces, one of them freeform and not both flat, meet at an angle along an edge (a form's crease). The
// offsets of such faces, opened, leave edges far off their faces, and how long the work on them takes decides between
// its answers.
bool freeform_crease(const TopoDS_Shape& body, const TopTools_ListOfShape& removed) {
  constexpr double kCreaseAngle = 0.1;  // radians; smooth patches meet within a small part of this
  TopTools_MapOfShape gone;
  for (const TopoDS_Shape& f : removed) gone.Add(f);
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  const auto freeform = [](const TopoDS_Face& f) {
    const GeomAbs_SurfaceType t = BRepAdaptor_Surface(f, Standard_False).GetType();
    return t == GeomAbs_BSplineSurface || t == GeomAbs_BezierSurface || t == GeomAbs_OffsetSurface;
  };
  const auto flat = [](const TopoDS_Face& f) {
    return GeomLib_IsPlanarSurface(BRep_Tool::Surface(f), 1e-7).IsPlanar();
  };
  const auto normal = [](const TopoDS_Edge& e, const TopoDS_Face& f, double t, gp_Dir& n) {
    const BRepAdaptor_Curve2d pcurve(e, f);
    const gp_Pnt2d uv = pcurve.Value(t);
    BRepLProp_SLProps props(BRepAdaptor_Surface(f), uv.X(), uv.Y(), 1, 1e-9);
    if (!props.IsNormalDefined()) return false;
    n = props.Normal();
    if (f.Orientation() == TopAbs_REVERSED) n.Reverse();
    return true;
  };
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(edge_faces.FindKey(i));
    const TopTools_ListOfShape& faces = edge_faces(i);
    if (faces.Extent() != 2 || BRep_Tool::Degenerated(e)) continue;
    const TopoDS_Face& f1 = TopoDS::Face(faces.First());
    const TopoDS_Face& f2 = TopoDS::Face(faces.Last());
    if (f1.IsSame(f2) || gone.Contains(f1) || gone.Contains(f2) || !(freeform(f1) || freeform(f2))) continue;
    // Flat patches offset as planes do, creased or not.
    if (flat(f1) && flat(f2)) continue;
    double a = 0, b = 0;
    BRep_Tool::Range(e, a, b);
    gp_Dir n1, n2;
    if (normal(e, f1, 0.5 * (a + b), n1) && normal(e, f2, 0.5 * (a + b), n2) && n1.Angle(n2) > kCreaseAngle)
      return true;
  }
  return false;
}

bool holds_solid(const TopoDS_Shape& s) { return TopExp_Explorer(s, TopAbs_SOLID).More(); }

// Every shell that stands outside a solid made a solid with its faces pointing outwards, when all of them are
// closed; otherwise the shape as it is.
TopoDS_Shape closed_shells_as_solids(const TopoDS_Shape& shape) {
  if (shape.IsNull() || holds_solid(shape)) return shape;
  BRep_Builder builder;
  TopoDS_Compound solids;
  builder.MakeCompound(solids);
  int count = 0;
  for (TopExp_Explorer ex(shape, TopAbs_SHELL); ex.More(); ex.Next(), ++count) {
    const TopoDS_Shell& shell = TopoDS::Shell(ex.Current());
    if (!BRep_Tool::IsClosed(shell)) return shape;
    BRepBuilderAPI_MakeSolid make(shell);
    if (!make.IsDone()) return shape;
    TopoDS_Solid solid = make.Solid();
    BRepLib::OrientClosedSolid(solid);
    builder.Add(solids, solid);
  }
  if (count == 0) return shape;
  if (count == 1) return TopoDS_Iterator(solids).Value();
  return solids;
}

// The first solid of an inner offset: the shape, its first solid, or its first shell closed into one.
TopoDS_Shape inner_solid_of(const TopoDS_Shape& offset) {
  // An offset can report done with nothing in it; a null shape has no type to ask for.
  if (offset.IsNull()) return {};
  if (offset.ShapeType() == TopAbs_SOLID) return offset;
  TopExp_Explorer solids(offset, TopAbs_SOLID);
  if (solids.More()) return solids.Current();
  TopExp_Explorer shells(offset, TopAbs_SHELL);
  if (!shells.More()) return {};
  BRepBuilderAPI_MakeSolid make(TopoDS::Shell(shells.Current()));
  if (!make.IsDone()) return {};
  TopoDS_Solid solid = make.Solid();
  BRepLib::OrientClosedSolid(solid);
  return solid;
}

// The body minus the tool; the null shape when the cut reports a failure.
TopoDS_Shape cut_or_null(const TopoDS_Shape& body, const TopoDS_Shape& tool) {
  BRepAlgoAPI_Cut cut;
  build_pair(cut, body, tool);
  if (cut.HasErrors() || !cut.IsDone()) return {};
  return cut.Shape();
}

// Hollow the body by cutting out its inner offset, then open each removed face with a slab through it.
TopoDS_Shape shell_fallback(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double thickness) {
  TopoDS_Shape inner;
  for (GeomAbs_JoinType join : {GeomAbs_Arc, GeomAbs_Intersection}) {
    BRepOffsetAPI_MakeOffsetShape offset;
    offset.PerformByJoin(body, -thickness, kJoinTolerance, BRepOffset_Skin, /*Intersection=*/Standard_False,
                         /*SelfInter=*/Standard_False, join, /*RemoveIntEdges=*/Standard_False, thread_progress());
    if (!offset.IsDone()) continue;
    const TopoDS_Shape candidate = inner_solid_of(offset.Shape());
    // A wall thicker than half the part turns the inner offset inside out: an invalid solid whose cut
    // would leave a stray slab of the body, not a shell.
    if (!candidate.IsNull() && shape_volume(candidate) >= 1e-9 && is_valid(candidate)) {
      inner = candidate;
      break;
    }
  }
  if (inner.IsNull()) return {};
  TopoDS_Shape result = cut_or_null(body, inner);
  for (const TopoDS_Shape& face : removed) {
    if (result.IsNull()) break;
    BRepOffsetAPI_MakeThickSolid slab;
    slab.MakeThickSolidBySimple(face, -1.5 * thickness);
    slab.Build(thread_progress());
    if (!slab.IsDone()) return {};
    result = cut_or_null(result, slab.Shape());
  }
  return result;
}

// The shell's walls held against the body before a result is taken: a wall that reaches across the body to
// another wall or to an open face makes the offset builder turn out bodies that are wrong, open or hollowed
// without a word, so every result must match the wall's material built without it: its volume where the faces are
// of kinds whose slabs can be built, else the wall itself, checked at points of every face both ways.
class WallCheck {
 public:
  WallCheck(const NamedInput& body, const TopTools_ListOfShape& removed, double wall, double v0)
      : body_(body), removed_(removed), wall_(wall), v0_(v0) {}

  // False, with the refusal's text set, when no result can be right: the wall sits where the cavity has no
  // width, fills the body, or meets itself where nothing can confirm the result.
  bool open_to_try() {
    // An outer wall is all new material and reaches nothing of the body.
    if (wall_ < 0) return true;
    meeting_ = meeting_walls(body_.shape, removed_, wall_);
    if (wall_at_limit(meeting_, wall_)) return refuse();
    // Walls that come nowhere near each other cannot meet: each result is checked at points alone.
    if (meeting_.width == 0 && !walls_may_meet(body_.shape, removed_, wall_)) return true;
    pieces();
    if (pieces_) expected_ = wall_material_volume(body_.shape, *pieces_);
    if (expected_ && *expected_ >= v0_ * (1 - 1e-9)) return refuse();
    if (!expected_ && meeting_.width > 0) return refuse();
    return true;
  }

  // Whether a candidate holds the wall's material. A skin offset face by face holds the volume its faces sweep
  // along their normals.
  bool confirms(const TopoDS_Shape& r, bool face_by_face = false) {
    if (r.IsNull()) return false;
    if (expected_) {
      if (volumes_agree(shape_volume(r), *expected_, v0_)) return true;
      disagreed_ = true;
      return false;
    }
    if (face_by_face) {
      const std::optional<double> swept = swept_wall_volume(body_.shape, removed_, wall_);
      if (swept && std::abs(shape_volume(r) - *swept) > kSweptAgreement * *swept) {
        disagreed_ = true;
        return false;
      }
    }
    if (wall_holds(body_.shape, removed_, r, wall_, /*keeps_skin=*/true)) return true;
    unconfirmed_ = true;
    return false;
  }

  std::string refusal() const {
    const std::string wall = number_text(wall_);
    if (meeting_.width > 0)
      return "shell failed - a wall of " + wall + " mm closes the " + number_text(meeting_.width) + " mm " +
             (meeting_.open_side ? "deep" : "wide") + " cavity (use a wall thinner than " +
             number_text(meeting_.limit) + " mm)";
    if (expected_ && *expected_ >= v0_ * (1 - 1e-9))
      return "shell failed - a wall of " + wall + " mm fills the whole body (use a thinner wall)";
    if (disagreed_)
      return "shell failed - a wall of " + wall +
             " mm meets itself across the body, and no sound shell could be built with it (use a thinner wall)";
    if (unconfirmed_)
      return "shell failed - no shell with a wall of " + wall +
             " mm could be confirmed sound (try another wall "
             "thickness)";
    return kShellFailed;
  }

 private:
  // Relative. The volume the faces sweep adds up each patch's sweep alone; a form's patches meet smoothly only to
  // within a small angle, and the skin offset face by face closes the seams between their offsets, so the two
  // differ by some thousandths. Enough to tell a wrong body, the points below tell the rest.
  static constexpr double kSweptAgreement = 1e-2;

  bool refuse() {
    set_last_error(refusal());
    return false;
  }

  const std::optional<WallPieces>& pieces() {
    if (!pieces_tried_) {
      pieces_tried_ = true;
      pieces_ = wall_pieces(body_.shape, body_, removed_, wall_);
    }
    return pieces_;
  }

  const NamedInput& body_;
  const TopTools_ListOfShape& removed_;
  double wall_, v0_;
  WallMeeting meeting_;
  bool pieces_tried_ = false;
  std::optional<WallPieces> pieces_;
  std::optional<double> expected_;
  bool disagreed_ = false;
  bool unconfirmed_ = false;
};

// The wall's material built without the offset builder, the body less what lies beyond the pieces it lies in, when
// the faces are of kinds whose pieces can be built and it is a sound shell that holds the wall; the null shape
// otherwise. The body must be as it was given: the offset builders' attempts write into the shapes they work on.
Named wall_material_shell(const NamedInput& body, const TopTools_ListOfShape& removed, double wall, double v0) {
  if (!(wall > 0)) return {};
  const std::optional<WallPieces> pieces = wall_pieces(body.shape, body, removed, wall);
  if (!pieces) return {};
  Names names;
  const TopoDS_Shape r = wall_material_solid(body, *pieces, names);
  if (!accepted_shell(r, v0, wall) || !wall_holds(body.shape, removed, r, wall, /*keeps_skin=*/true)) return {};
  return {r, names};
}

struct JoinAttempt {
  GeomAbs_JoinType join;
  bool intersection;
  bool remove_internal_edges;
};
constexpr JoinAttempt kJoinAttempts[] = {
    {GeomAbs_Arc, false, false},
    {GeomAbs_Intersection, false, false},
    {GeomAbs_Intersection, true, true},
    {GeomAbs_Arc, true, true},
};

// One join attempt of the shell; the null shape when it is not done or throws.
TopoDS_Shape join_attempt(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double thickness,
                          const JoinAttempt& a, Names& names) noexcept {
  try {
    BRepOffsetAPI_MakeThickSolid thick;
    thick.MakeThickSolidByJoin(body, removed, -thickness, kJoinTolerance, BRepOffset_Skin, a.intersection,
                               /*SelfInter=*/Standard_False, a.join, a.remove_internal_edges, thread_progress());
    thick.Build(thread_progress());
    if (!thick.IsDone()) return {};
    BuilderHistory history(thick);
    names = carry_names({{body, names}}, history, thick.Shape(), false);
    return thick.Shape();
  } catch (...) {
    return {};
  }
}

// The simple thickening reports the face it grew from and that face's offset, but not the walls between the
// two. Each wall stands on one edge of the face (or on that edge's offset), so it is named after that edge as the
// body knew it: the faces it separated there.
// The face was grown from a copy of its own: `own` is the copy of each of its edges.
Names name_thick_walls(const TopoDS_Shape& face, const NamedInput& body, const TopTools_DataMapOfShapeShape& own,
                       History& history, const TopoDS_Shape& result, const Names& carried) {
  if (!body.names || body.names->map.IsEmpty()) return carried;
  TopTools_IndexedDataMapOfShapeListOfShape body_edges, result_edges;
  TopExp::MapShapesAndAncestors(body.shape, TopAbs_EDGE, TopAbs_FACE, body_edges);
  TopExp::MapShapesAndAncestors(result, TopAbs_EDGE, TopAbs_FACE, result_edges);
  // Faces the history already named (the face and its offset) are no walls, whatever edges they share.
  auto out = carried ? std::make_shared<NameMap>(*carried) : std::make_shared<NameMap>();
  TopTools_MapOfShape seen;
  for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Shape& edge = ex.Current();
    if (!seen.Add(edge)) continue;
    const std::string name = element_name(edge, *body.names, &body_edges);
    if (name.empty()) continue;
    const TopoDS_Shape* copied = own.Seek(edge);
    if (copied == nullptr) continue;
    TopTools_ListOfShape images;
    images.Append(*copied);
    for (const TopoDS_Shape& s : history.modified(*copied)) images.Append(s);
    for (const TopoDS_Shape& s : history.generated(*copied)) images.Append(s);
    for (const TopoDS_Shape& image : images) {
      const TopTools_ListOfShape* faces = result_edges.Seek(image);
      if (faces == nullptr) continue;
      for (const TopoDS_Shape& f : *faces)
        if (!out->map.IsBound(f))
          out->map.Bind(f, korvel::name_of::made_from(naming_feature(), korvel::name_of::Made::wall, name));
    }
  }
  return out->map.IsEmpty() ? nullptr : out;
}

// The shape an offset works on, of its own. The offset builders write into the shape they are given: the shell
// raises the tolerances of the edges it meets, gives them curves on the new faces and marks where faces meet
// smoothly; the thickenings raise the tolerances of the grown faces' edges and vertices. A body's faces and edges
// are shared with the states the rebuild keeps for later rebuilds, so a chamfer there would then fail, or go
// otherwise, after a shell or a thickening of the same body. The copy carries the names and the picked faces over
// to its own elements; `images` pairs each element of the shape with its copy.
struct OwnBody {
  TopoDS_Shape shape;
  Names names;
  TopTools_ListOfShape picked;
  TopTools_DataMapOfShapeShape images;
};

OwnBody own_body(const TopoDS_Shape& body, const Names& names, const TopTools_ListOfShape& picked) {
  BRepBuilderAPI_Copy copy(body, /*copyGeom=*/Standard_True, /*copyMesh=*/Standard_False);
  OwnBody out{copy.Shape(), nullptr, {}, {}};
  TopTools_IndexedMapOfShape parts;
  TopExp::MapShapes(body, parts);
  for (int i = 1; i <= parts.Extent(); ++i) {
    const TopTools_ListOfShape& made = copy.Modified(parts(i));
    if (!made.IsEmpty()) out.images.Bind(parts(i), made.First());
  }
  const auto image = [&](const TopoDS_Shape& s) {
    const TopoDS_Shape* made = out.images.Seek(s);
    return made == nullptr ? s : *made;
  };
  for (const TopoDS_Shape& f : picked) out.picked.Append(image(f));
  if (names && !names->map.IsEmpty()) {
    auto copied = std::make_shared<NameMap>();
    copied->edges = names->edges;
    for (int i = 1; i <= parts.Extent(); ++i)
      if (const std::string* name = names->map.Seek(parts(i))) copied->map.Bind(image(parts(i)), *name);
    out.names = std::move(copied);
  }
  return out;
}

}  // namespace
}  // namespace korvel::kernel

using namespace korvel::kernel;

extern "C" int occt_shell(int shape, int nrefs, const double* refs, double thickness) {
  return guarded_as(kShellFailed, 0, [&] {
    NamedInput given;
    TopTools_ListOfShape picked;
    if (!registry_get_named(shape, given) || !resolve_refs(given.shape, RefKind::Face, nrefs, refs, picked)) return 0;
    if (!finite_or_fail(thickness, "shell thickness")) return 0;
    const OwnBody own = own_body(given.shape, given.names, picked);
    const NamedInput body{own.shape, own.names};
    const TopTools_ListOfShape& removed = own.picked;
    const double v0 = shape_volume(body.shape);
    // No wall of zero thickness can remove material, so no step of the chain could pass.
    if (thickness == 0) {
      set_last_error(kShellFailed);
      return 0;
    }
    if (const Collapse c = collapsing_radius(body.shape, removed, thickness); c.radius > 0) {
      set_last_error("shell failed - a wall of " + number_text(std::abs(thickness)) +
                     " mm does not fit inside a rounded face of radius " + number_text(c.radius) + " mm (" +
                     (c.limit > 0 ? "use a wall thinner than " + limit_text(c.limit) + " mm)"
                                  : "the face is too small for any wall)"));
      return 0;
    }
    // A closed shell cuts its inner offset out whole and meets none of this.
    if (!removed.IsEmpty() && freeform_crease(body.shape, removed)) {
      set_last_error(
          "shell failed - the form's faces meet at a crease, where no wall can be confirmed the same "
          "every time (smooth the crease, or thicken the faces instead)");
      return 0;
    }
    WallCheck check(body, removed, thickness, v0);
    if (!check.open_to_try()) return 0;
    // Freeform faces that meet smoothly are offset face by face first: the same body every time.
    const bool freeform = has_freeform_face(body.shape, removed);
    if (!removed.IsEmpty() && freeform && !thread_break_requested()) {
      const Named r = skin_offset(body, removed, thickness, v0);
      if (check.confirms(r.shape, /*face_by_face=*/true)) return registry_put(faces_in_place_order(r.shape), r.names);
    }
    // With no face to open, the join gives only the inner offset solid, which passes for a shell by
    // volume; the fallback cuts that solid out of the body instead, leaving the closed hollow body.
    for (const JoinAttempt& a : kJoinAttempts) {
      if (removed.IsEmpty() || thread_break_requested()) break;
      // Joined by intersection, freeform faces that meet at a crease crash the builder outright.
      if (freeform && a.join == GeomAbs_Intersection) continue;
      Names names = body.names;
      const TopoDS_Shape r = join_attempt(body.shape, removed, thickness, a, names);
      if (accepted_shell(r, v0, thickness) && check.confirms(r)) {
        const TopoDS_Shape out = unified_in_place_order(r, names);
        return registry_put(out, names);
      }
    }
    if (!thread_break_requested()) {
      try {
        const TopoDS_Shape r = shell_fallback(body.shape, removed, thickness);
        Names none;
        if (accepted_shell(r, v0, thickness) && check.confirms(r)) return registry_put(unified_in_place_order(r, none));
      } catch (...) {
        // The fallback's failures only end this step; the wall's own construction may still succeed.
      }
    }
    if (!removed.IsEmpty() && !freeform && !thread_break_requested()) {
      const Named r = skin_offset(body, removed, thickness, v0);
      if (check.confirms(r.shape, /*face_by_face=*/true)) return registry_put(faces_in_place_order(r.shape), r.names);
    }
    // Where the offsets fail or disagree with the wall's material, that material built without them is the shell.
    if (!thread_break_requested()) {
      const OwnBody fresh = own_body(given.shape, given.names, picked);
      Named r = wall_material_shell({fresh.shape, fresh.names}, fresh.picked, thickness, v0);
      if (!r.shape.IsNull()) {
        const TopoDS_Shape out = unified_in_place_order(r.shape, r.names);
        return registry_put(out, r.names);
      }
    }
    set_last_error(check.refusal());
    return 0;
  });
}

extern "C" int occt_offset(int shape, double distance) {
  return guarded_as(kOffsetFailed, 0, [&] {
    NamedInput named;
    if (!registry_get_named(shape, named) || !finite_or_fail(distance, "offset distance")) return 0;
    const TopoDS_Shape& body = named.shape;
    const TopTools_ListOfShape none;
    if (distance == 0) {
      set_last_error(kOffsetFailed);
      return 0;
    }
    const double v0 = shape_volume(body);
    // A rounded face an offset would shrink past its axis or centre, or a freeform face bending tighter than the
    // offset (inwards where it bulges, outwards where it is hollow), leaves the builder no body to find.
    if (const Collapse c = collapsing_radius(body, none, -distance); c.radius > 0) {
      set_last_error("offset failed - an offset of " + number_text(std::abs(distance)) + " mm " +
                     (distance < 0 ? "inwards" : "outwards") + " does not fit a rounded face of radius " +
                     number_text(c.radius) + " mm (" +
                     (c.limit > 0 ? "use less than " + limit_text(c.limit) + " mm)" : "the face is too small)"));
      return 0;
    }
    // Inwards, the offset is the body less the material within that depth of its faces; walls that meet
    // across the body make the builder turn out a wrong body without a word.
    std::optional<double> expected;
    if (distance < 0) {
      const WallMeeting m = meeting_walls(body, none, -distance);
      const std::optional<double> material = m.width > 0 || walls_may_meet(body, none, -distance)
                                                 ? wall_material_volume(body, none, -distance)
                                                 : std::nullopt;
      if (m.width > 0 && (wall_at_limit(m, -distance) || !material || *material >= v0 * (1 - 1e-9))) {
        set_last_error("offset failed - an offset of " + number_text(-distance) + " mm inwards closes the " +
                       number_text(m.width) + " mm wide body (use less than " + number_text(m.limit) + " mm)");
        return 0;
      }
      if (material) expected = v0 - *material;
    }
    const bool solid = holds_solid(body);
    // What the offset must hold: the volume the wall's material gives, and the offset faces the distance away from
    // the body's, checked at points both ways.
    const auto holds = [&](const TopoDS_Shape& r) {
      if (expected && !volumes_agree(shape_volume(r), *expected, v0)) return false;
      return wall_holds(body, none, r, -distance, /*keeps_skin=*/false);
    };
    // Freeform faces that meet smoothly are offset face by face first: the same body every time, where the joins
    // of freeform faces depend on the order the builder meets them in. Such a body holds the volume its faces
    // sweep along their normals.
    if (has_freeform_face(body, none) && !thread_break_requested()) {
      try {
        BRepOffsetAPI_MakeOffsetShape simple;
        simple.PerformBySimple(body, distance);
        const std::optional<double> swept = swept_wall_volume(body, none, -distance);
        if (simple.IsDone() && !simple.Shape().IsNull() && swept) {
          const TopoDS_Shape r = solid ? closed_shells_as_solids(simple.Shape()) : simple.Shape();
          const double want = solid ? (distance > 0 ? v0 + *swept : v0 - *swept) : 0;
          if (is_valid(r) && (!solid || std::abs(shape_volume(r) - want) <= 1e-2 * *swept) && holds(r)) {
            BuilderHistory history(simple);
            const Names names = carry_names({named}, history, simple.Shape(), true);
            return registry_put(faces_in_place_order(r), names);
          }
        }
      } catch (...) {
        // Faces that do not meet smoothly have no such offset; the joins may still make one.
      }
    }
    BRepOffsetAPI_MakeOffsetShape offset;
    offset.PerformByJoin(body, distance, 1e-3, BRepOffset_Skin, /*Intersection=*/Standard_False,
                         /*SelfInter=*/Standard_False, GeomAbs_Arc, /*RemoveIntEdges=*/Standard_False,
                         thread_progress());
    if (!offset.IsDone()) {
      set_last_error(kOffsetFailed);
      return 0;
    }
    // The builder hands back the skin of an offset solid as a bare shell, a body with no volume.
    const TopoDS_Shape made = solid ? closed_shells_as_solids(offset.Shape()) : offset.Shape();
    if (expected && !volumes_agree(shape_volume(made), *expected, v0)) {
      set_last_error("offset failed - an offset of " + number_text(-distance) +
                     " mm inwards meets itself across the body, and no sound body could be built with it (use less)");
      return 0;
    }
    if (!wall_holds(body, none, made, -distance, /*keeps_skin=*/false)) {
      set_last_error("offset failed - no offset of " + number_text(std::abs(distance)) +
                     " mm could be confirmed sound (try another distance)");
      return 0;
    }
    // The offset faces are named after the faces they were offset from, the rounds between them after
    // the edges they go round; reordering keeps the faces themselves.
    BuilderHistory history(offset);
    const Names names = carry_names({named}, history, offset.Shape(), true);
    return registry_put(faces_in_place_order(made), names);
  });
}

extern "C" int occt_thicken_surface(int shape, double thickness) {
  return guarded_as(kThickenSurfaceFailed, 0, [&] {
    NamedInput given;
    if (!registry_get_named(shape, given) || !finite_or_fail(thickness, "thickness")) return 0;
    const OwnBody own = own_body(given.shape, given.names, {});
    const NamedInput named{own.shape, own.names};
    const TopoDS_Shape& body = named.shape;
    const TopTools_ListOfShape none;
    if (!thickness_fits(body, thickness)) return 0;
    // A freeform sheet whose faces meet smoothly grows face by face first: the same body every time, where the
    // joins of freeform faces depend on the order the builder meets them in. It holds the volume its faces sweep.
    if (has_freeform_face(body, none) && !thread_break_requested()) {
      try {
        BRepOffsetAPI_MakeThickSolid simple;
        simple.MakeThickSolidBySimple(body, thickness);
        simple.Build(thread_progress());
        if (simple.IsDone() && !simple.Shape().IsNull()) {
          TopoDS_Shape r = simple.Shape();
          if (signed_volume(r) < 0) r.Reverse();
          if (is_valid(r) && grown_wall_holds(body, r, thickness)) {
            BuilderHistory history(simple);
            return registry_put(
                r, carry_names({named}, history, r, korvel::name_of::Made::wall, korvel::name_of::Made::corner));
          }
        }
      } catch (...) {
        // Faces that do not meet smoothly have no such thickening; the joins may still make one.
      }
    }
    BRepOffset_MakeOffset offset;
    offset.Initialize(body, thickness, 1e-6, BRepOffset_Skin, /*Intersection=*/Standard_False,
                      /*SelfInter=*/Standard_False, GeomAbs_Intersection, /*Thickening=*/Standard_True,
                      /*RemoveIntEdges=*/Standard_False);
    offset.MakeOffsetShape(thread_progress());
    if (!offset.IsDone()) {
      set_last_error(kThickenSurfaceFailed);
      return 0;
    }
    TopoDS_Shape r = offset.Shape();
    if (signed_volume(r) < 0) r.Reverse();
    if (has_freeform_face(body, none) && !grown_wall_holds(body, r, thickness)) {
      set_last_error("thicken failed - no thickening of " + number_text(std::abs(thickness)) +
                     " mm could be confirmed sound (try another thickness)");
      return 0;
    }
    OpHistory history(offset);
    return registry_put(r,
                        carry_names({named}, history, r, korvel::name_of::Made::wall, korvel::name_of::Made::corner));
  });
}

extern "C" int occt_thicken(int shape, const double ref[3], double distance, int fix_orientation) {
  return guarded_as(kThickenFailed, 0, [&] {
    NamedInput named;
    TopTools_ListOfShape faces;
    if (!registry_get_named(shape, named) || !resolve_refs(named.shape, RefKind::Face, 1, ref, faces)) return 0;
    if (!finite_or_fail(distance, "thickness")) return 0;
    // The face alone is copied: a body of thousands of faces takes far longer to copy than one face to grow.
    const OwnBody own = own_body(faces.First(), named.names, faces);
    const TopoDS_Shape& face = own.shape;
    // The thicken feature's face (the sheet metal grows its pieces as they come).
    const bool checked = fix_orientation != 0;
    if (checked && !thickness_fits(face, distance)) return 0;
    const auto grow = [&](const TopoDS_Shape& from, double by) {
      auto thick = std::make_unique<BRepOffsetAPI_MakeThickSolid>();
      thick->MakeThickSolidBySimple(from, by);
      thick->Build(thread_progress());
      return thick;
    };
    auto thick = grow(face, distance);
    if (!thick->IsDone()) {
      set_last_error(kThickenFailed);
      return 0;
    }
    TopoDS_Shape r = thick->Shape();
    if (fix_orientation != 0 && signed_volume(r) < 0) {
      // Grown along the face's own normal, the slab comes out inside out. Turning the whole solid over only
      // flips its outer orientation, which a later fillet or boolean misreads (a negative volume, an invalid
      // body); the same slab grown from the face turned over comes out right, face by face.
      auto again = grow(face.Reversed(), -distance);
      if (again->IsDone() && signed_volume(again->Shape()) > 0) {
        thick = std::move(again);
        r = thick->Shape();
      } else {
        r.Reverse();
      }
    }
    const TopTools_ListOfShape none;
    if (checked && has_freeform_face(face, none) && !grown_wall_holds(face, r, distance)) {
      set_last_error("thicken failed - no thickening of " + number_text(std::abs(distance)) +
                     " mm could be confirmed sound (try another thickness)");
      return 0;
    }
    // The grown body is named from the picked face: the face itself, its offset, and a wall per edge.
    BuilderHistory history(*thick);
    const Names carried =
        carry_names({{face, own.names}}, history, r, korvel::name_of::Made::wall, korvel::name_of::Made::corner);
    return registry_put(r, name_thick_walls(faces.First(), named, own.images, history, r, carried));
  });
}
