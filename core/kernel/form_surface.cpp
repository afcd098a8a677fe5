// The patch-surface answers while no freeform builder registers surfaces: nothing is a patch.
#include "kernel/form_surface.h"

namespace korvel::kernel {

bool form_table_empty() { return true; }
bool form_surface_info(const TopoDS_Face&, FormSurfaceInfo&) { return false; }
bool form_bbox(const TopoDS_Shape&, double[6]) { return false; }

}  // namespace korvel::kernel
