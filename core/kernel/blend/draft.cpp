// The draft: picked faces leaned by an angle about a fixed plane.
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include "kernel/base/geometry.h"
#include "kernel/blend/picked_body.h"
#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/occt_dressup.h"
#include "kernel/runtime/guard.h"

using namespace korvel::kernel;

extern "C" int occt_draft(int shape, int nrefs, const double* refs, const double pull[3], double angle,
                          const double fixed_origin[3], const double fixed_normal[3]) {
  return guarded(0, [&] {
    NamedInput body;
    TopTools_ListOfShape faces;
    if (!picked_body(shape, RefKind::Face, nrefs, refs, body, faces)) return 0;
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
