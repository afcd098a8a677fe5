// The freeform hooks before the form-surface table exists: no shape has patch faces yet.
#include "kernel/form_box.h"

namespace korvel::kernel {

bool form_bbox(const TopoDS_Shape&, double[6]) { return false; }

}  // namespace korvel::kernel
