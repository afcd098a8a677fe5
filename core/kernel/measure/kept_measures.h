// Measures answered from what the layer keeps (its kernel state): a body's measures kept for the rest of a rebuild,
// and a solid's volume estimated from its faces' kept shares.
#pragma once

#include <TopoDS_Shape.hxx>

#include "kernel/measure/measures.h"

namespace korvel::kernel {

// measure_shape's answer, kept with the shape (its place and side too) until the bodies' kept measures are forgotten
// (after each rebuild): for the finished bodies a rebuild measures again, never for a shape still being built (its
// faces may yet change).
ShapeMeasures kept_measures(const TopoDS_Shape& shape);

// A solid's volume as far as a threshold needs it, summed from each face's share about a fixed point (the
// origin), so that a face met again (the same face of a body a later feature changed elsewhere) is not integrated
// again: `volume` lies within `margin` of measure_shape's, which integrates about the mean of the vertices. The
// two sums take the same area on each face (a flat face's from its boundary, to some 1e-12 of it), and a face's
// share is affine in the reference point, so they differ by the shells' summed vector area (which closes to
// nothing on a closed shell, up to the quadrature's error) times the distance between the two points, and by
// rounding; the margin bounds both a thousandfold. `area` is measure_shape's to some 1e-12 of it (bit for bit
// where no face is flat): the same face shares summed in the same order. Where the sums do not follow
// measure_shape's (a whole freeform patch, an open shell, a face without a surface or neither forward nor
// reversed) the margin is infinite and only measure_shape can tell.
struct SolidEstimate {
  double volume = 0;
  double area = 0;
  double margin = 0;
};
SolidEstimate estimate_solid(const TopoDS_Shape& solid);

// Whether every kept face share has the bits the face's integral gives now.
bool face_shares_kept_hold();

}  // namespace korvel::kernel
