// The volume measure of the offset operations and of the thread cut.
#include "kernel/measure/shape_volume.h"

#include <cmath>

#include "kernel/measure/measures.h"

namespace korvel::kernel {

double signed_volume(const TopoDS_Shape& shape) { return measure_shape(shape).volume; }

double shape_volume(const TopoDS_Shape& shape) { return std::abs(signed_volume(shape)); }

}  // namespace korvel::kernel
