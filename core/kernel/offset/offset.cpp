// The offset: every face of a body moved along its normal by a distance, outwards or inwards.
#include "kernel/occt_offset.h"

#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <TopAbs.hxx>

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

using namespace korvel::kernel;

namespace {
constexpr const char* kOffsetFailed = "offset failed";
}  // namespace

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
