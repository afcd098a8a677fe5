// The freeform-patch hooks that the bounding box and the tessellation ask before their ordinary paths.
#pragma once

#include <TopoDS_Shape.hxx>

namespace korvel::kernel {

// Fills out (xmin, ymin, zmin, xmax, ymax, zmax) for a shape with freeform patch faces and answers
// true; false when the shape has none. Answers false until the freeform builder registers patches.
bool form_bbox(const TopoDS_Shape& shape, double out[6]);

}  // namespace korvel::kernel
