// The volume measure of the offset operations and of the thread cut: signed, and its absolute value.
#pragma once

#include <TopoDS_Shape.hxx>

namespace korvel::kernel {

// Over all faces, closed or not, shared faces counted (measure_shape); negative for a solid whose faces point
// inwards.
double signed_volume(const TopoDS_Shape& shape);
double shape_volume(const TopoDS_Shape& shape);

}  // namespace korvel::kernel
