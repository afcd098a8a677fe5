// A rough, generous count of the bytes a shape's topology and geometry hold, which bounds the display meshes and the
// rebuild states kept.
#pragma once

#include <TopoDS_Shape.hxx>

namespace korvel::kernel {

double shape_bytes(const TopoDS_Shape& shape);

}  // namespace korvel::kernel
