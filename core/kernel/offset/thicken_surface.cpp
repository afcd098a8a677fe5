// Thicken of a surface body: its faces grown into a solid by a thickness.
#include "kernel/occt_offset.h"

#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffset_MakeOffset.hxx>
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
constexpr const char* kThickenSurfaceFailed = "thicken failed (surface too curved for that thickness?)";
}  // namespace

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
