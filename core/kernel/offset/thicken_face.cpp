// Thicken of one picked face: a slab grown from it, its walls named after the edges they stand on.
#include "kernel/occt_offset.h"

#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <TopAbs.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kernel/boolean/boolean_ops.h"
#include "kernel/measure/shape_volume.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/place_order.h"
#include "kernel/naming/registry.h"
#include "kernel/offset/own_body.h"
#include "kernel/offset/wall_check.h"
#include "kernel/offset/wall_reach.h"
#include "kernel/offset/wall_samples.h"
#include "kernel/refs/resolve_refs.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

namespace {

constexpr const char* kThickenFailed = "thicken failed";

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

}  // namespace
}  // namespace korvel::kernel

using namespace korvel::kernel;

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
