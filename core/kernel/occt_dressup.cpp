// Fillet, chamfer, draft and face deletion on edges and faces found again from their picks.
#include "kernel/occt_dressup.h"

#include <BOPAlgo_Alerts.hxx>
#include <BRepAlgoAPI_Defeaturing.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <mutex>

#include "kernel/geometry.h"
#include "kernel/guard.h"
#include "kernel/progress.h"
#include "kernel/registry.h"
#include "kernel/resolve_refs.h"
#include "kernel/time_limit.h"

using namespace korvel::kernel;

namespace {

// Fillets and chamfers put their result together with OpenCASCADE's older boolean builder, which keeps its work in
// process-wide variables: two built at once on different threads read each other's and hand back a wrong solid
// without an error. They are built one at a time.
ClockedMutex& blend_mutex() {
  static ClockedMutex m;
  return m;
}

// The common start of every dress-up: the body and its picked sub-shapes, or false with the text set.
bool body_and_picks(int shape, RefKind kind, int nrefs, const double* refs, NamedInput& body,
                    TopTools_ListOfShape& picked) {
  return registry_get_named(shape, body) && resolve_refs(body.shape, kind, nrefs, refs, picked);
}

}  // namespace

extern "C" int occt_fillet(int shape, int nrefs, const double* refs, double radius) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape edges;
    if (!body_and_picks(shape, RefKind::Edge, nrefs, refs, body, edges)) return 0;
    std::lock_guard lock(blend_mutex());
    BRepFilletAPI_MakeFillet fillet(body.shape, ChFi3d_Rational);
    for (const TopoDS_Shape& e : edges) fillet.Add(radius, TopoDS::Edge(e));
    return build_and_put(fillet, "fillet failed (radius too large?)", body, /*from_edges=*/true);
  });
}

extern "C" int occt_chamfer(int shape, int nrefs, const double* refs, double distance) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape edges;
    if (!body_and_picks(shape, RefKind::Edge, nrefs, refs, body, edges)) return 0;
    std::lock_guard lock(blend_mutex());
    BRepFilletAPI_MakeChamfer chamfer(body.shape);
    for (const TopoDS_Shape& e : edges) chamfer.Add(distance, TopoDS::Edge(e));
    return build_and_put(chamfer, "chamfer failed (distance too large?)", body, /*from_edges=*/true);
  });
}

extern "C" int occt_draft(int shape, int nrefs, const double* refs, const double pull[3], double angle,
                          const double fixed_origin[3], const double fixed_normal[3]) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape faces;
    if (!body_and_picks(shape, RefKind::Face, nrefs, refs, body, faces)) return 0;
    BRepOffsetAPI_DraftAngle draft(body.shape);
    const gp_Pln neutral(point(fixed_origin), direction(fixed_normal));
    const gp_Dir dir = direction(pull);
    for (const TopoDS_Shape& f : faces) {
      draft.Add(TopoDS::Face(f), dir, angle, neutral, Standard_True);
      if (!draft.AddDone()) {
        // The draft takes in every face joined smoothly to a picked one; when it is such a neighbour that
        // cannot be drafted (a fillet's round face), the picked face itself is not at fault.
        const TopoDS_Shape& refused = draft.ProblematicShape();
        const bool neighbour = !refused.IsNull() && refused.ShapeType() == TopAbs_FACE && !refused.IsSame(f);
        set_last_error(neighbour ? "face cannot be drafted: a face joining it smoothly (a fillet?) cannot be "
                                   "drafted with it; draft before rounding that edge"
                                 : "face cannot be drafted (must be planar/ruled and touch the fixed plane)");
        return 0;
      }
    }
    return build_and_put(draft, "draft failed", body, /*from_edges=*/false);
  });
}

extern "C" int occt_delete_faces(int shape, int nrefs, const double* refs) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape faces;
    if (!body_and_picks(shape, RefKind::Face, nrefs, refs, body, faces)) return 0;
    BRepAlgoAPI_Defeaturing defeature;
    defeature.SetShape(body.shape);
    defeature.AddFacesToRemove(faces);
    defeature.SetRunParallel(Standard_True);
    defeature.Build(thread_progress());
    // A run can report done and still carry a failure in its report. Faces it could not remove are
    // only a warning to it and come back untouched, which would pass an unchanged body off as done.
    if (!defeature.IsDone() || defeature.HasErrors() ||
        defeature.HasWarning(STANDARD_TYPE(BOPAlgo_AlertUnableToRemoveTheFeature))) {
      set_last_error("faces cannot be removed and healed (try fillets, chamfers or holes)");
      return 0;
    }
    ToolsHistory history(defeature.History());
    return registry_put(defeature.Shape(), carry_names({body}, history, defeature.Shape(), false));
  });
}
