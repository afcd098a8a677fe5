// The shell: a body hollowed to a wall, picked faces left open; tried by several builders, each result held against
// the wall's material, which is built without them where they all fail.
#include "kernel/occt_offset.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRep_Tool.hxx>
#include <GeomLib_IsPlanarSurface.hxx>
#include <TopAbs.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Face.hxx>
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
#include "kernel/form/form_surface.h"
#include "kernel/measure/shape_volume.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/place_order.h"
#include "kernel/naming/registry.h"
#include "kernel/offset/own_body.h"
#include "kernel/offset/shell_walls.h"
#include "kernel/offset/wall_check.h"
#include "kernel/offset/wall_reach.h"
#include "kernel/offset/wall_samples.h"
#include "kernel/refs/resolve_refs.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

namespace {

constexpr double kJoinTolerance = 1e-4;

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

// Whether two kept faces, one of them a form's patch and not both flat, meet at an angle along an edge (a form's
// crease). The offsets of such faces, opened, leave edges far off their faces, and how long the work on them takes
// decides between its answers. Other freeform faces (a loft's sides where they meet its flat ends) are left to the
// joins.
bool form_crease(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, const TopTools_MapOfShape& form) {
  constexpr double kCreaseAngle = 0.1;  // radians; smooth patches meet within a small part of this
  TopTools_MapOfShape gone;
  for (const TopoDS_Shape& f : removed) gone.Add(f);
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  const auto flat = [](const TopoDS_Face& f) {
    return GeomLib_IsPlanarSurface(BRep_Tool::Surface(f), 1e-7).IsPlanar();
  };
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(edge_faces.FindKey(i));
    const TopTools_ListOfShape& faces = edge_faces(i);
    if (faces.Extent() != 2 || BRep_Tool::Degenerated(e)) continue;
    const TopoDS_Face& f1 = TopoDS::Face(faces.First());
    const TopoDS_Face& f2 = TopoDS::Face(faces.Last());
    if (f1.IsSame(f2) || gone.Contains(f1) || gone.Contains(f2) || !(form.Contains(f1) || form.Contains(f2))) continue;
    // Flat patches offset as planes do, creased or not.
    if (flat(f1) && flat(f2)) continue;
    double a = 0, b = 0;
    BRep_Tool::Range(e, a, b);
    gp_Dir n1, n2;
    if (normal_along(e, f1, 0.5 * (a + b), n1) && normal_along(e, f2, 0.5 * (a + b), n2) && n1.Angle(n2) > kCreaseAngle)
      return true;
  }
  return false;
}

// The faces of the copy whose originals lie on a form's patches: the copy's surfaces are plain splines, which no
// longer say so.
TopTools_MapOfShape form_faces_of(const TopoDS_Shape& given, const TopTools_DataMapOfShapeShape& images) {
  TopTools_MapOfShape out;
  if (form_table_empty()) return out;
  for (TopExp_Explorer ex(given, TopAbs_FACE); ex.More(); ex.Next()) {
    if (!form_surface_info(TopoDS::Face(ex.Current()), nullptr)) continue;
    if (const TopoDS_Shape* copy = images.Seek(ex.Current())) out.Add(*copy);
  }
  return out;
}

// Whether a kept face of the form is curved: the joins of such patches are the offset builders' slow work, where
// flat patches (a creased cage's box) join as planes do.
bool curved_form_kept(const TopTools_MapOfShape& form, const TopTools_ListOfShape& removed) {
  TopTools_MapOfShape gone;
  for (const TopoDS_Shape& f : removed) gone.Add(f);
  for (TopTools_MapIteratorOfMapOfShape it(form); it.More(); it.Next())
    if (!gone.Contains(it.Key()) &&
        !GeomLib_IsPlanarSurface(BRep_Tool::Surface(TopoDS::Face(it.Key())), 1e-7).IsPlanar())
      return true;
  return false;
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
    const TopTools_MapOfShape form = form_faces_of(given.shape, own.images);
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
    if (!removed.IsEmpty() && form_crease(body.shape, removed, form)) {
      set_last_error(
          "shell failed - the form's faces meet at a crease, where no wall can be confirmed the same "
          "every time (smooth the crease, or thicken the faces instead)");
      return 0;
    }
    WallCheck check(body, removed, thickness, v0);
    if (!check.open_to_try()) return 0;
    // A form's patches that meet smoothly are offset face by face first: the same body every time.
    const bool freeform = has_freeform_face(body.shape, removed);
    if (!removed.IsEmpty() && !form.IsEmpty() && !thread_break_requested()) {
      const Named r = skin_offset(body, removed, thickness, v0);
      if (check.confirms(r.shape, /*face_by_face=*/true)) return registry_put(faces_in_place_order(r.shape), r.names);
    }
    // With no face to open, the join gives only the inner offset solid, which passes for a shell by
    // volume; the fallback cuts that solid out of the body instead, leaving the closed hollow body. A form's
    // curved patches joined by the offset builders take it minutes, and its answer hangs on how long: past the
    // face by face offset, such an open form is refused.
    const bool joins_hang = !removed.IsEmpty() && curved_form_kept(form, removed);
    for (const JoinAttempt& a : kJoinAttempts) {
      if (removed.IsEmpty() || joins_hang || thread_break_requested()) break;
      // Joined by intersection, freeform faces that meet at a crease crash the builder outright.
      if (freeform && a.join == GeomAbs_Intersection) continue;
      Names names = body.names;
      const TopoDS_Shape r = join_attempt(body.shape, removed, thickness, a, names);
      if (accepted_shell(r, v0, thickness) && check.confirms(r)) {
        const TopoDS_Shape out = unified_in_place_order(r, names);
        return registry_put(out, names);
      }
    }
    if (!joins_hang && !thread_break_requested()) {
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
