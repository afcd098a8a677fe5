// Face deletion: picked faces removed and the body healed around the gap.
#include <BOPAlgo_Alerts.hxx>
#include <BRepAlgoAPI_Defeaturing.hxx>

#include "kernel/blend/picked_body.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt_dressup.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/progress.h"

using namespace korvel::kernel;

extern "C" int occt_delete_faces(int shape, int nrefs, const double* refs) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape faces;
    if (!picked_body(shape, RefKind::Face, nrefs, refs, body, faces)) return 0;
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
