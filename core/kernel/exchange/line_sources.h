// Which model edge each polyline of a hidden-line projection was drawn from, and which corners lie at its ends,
// by the names their bodies give them: what a drawing keeps to follow the model it measures.
#pragma once

#include <HLRBRep_Data.hxx>
#include <gp_Pnt2d.hxx>

#include <string>
#include <vector>

#include "kernel/naming/naming.h"

namespace korvel::kernel {

// A drawn polyline as the matching needs it: whether it was drawn visible, its exact ends and its points.
struct DrawnLine {
  bool visible = true;
  gp_Pnt2d first, last;          // the exact ends of the drawn 2D edge
  const std::vector<float>* xy;  // its sampled points, x and y pairs
};

// Where a polyline came from. `body` is the index of the body holding its edge, -1 when none does (a
// silhouette, an edge a section cut made, a line two edges of the model share); then every name is empty. A
// name is empty too when the element has none, or when another element of its body of the same kind carries
// it: such a name could lead back to either, so it is not handed out.
struct LineSource {
  int body = -1;
  std::string edge;
  std::string start, end;  // the corners at the polyline's first and last point
};

// The source of each line, in order. `data` is the hidden-line algorithm's result the lines were drawn from,
// `bodies` the named shapes the projected shape was made of (their sub-shapes, where the shape still holds
// them), `tolerance` how near (view-plane mm) two ends must lie to be one, `mid_tolerance` how near a
// polyline must pass to the middle of the stretch it was drawn from.
std::vector<LineSource> line_sources(HLRBRep_Data& data, const std::vector<DrawnLine>& lines,
                                     const std::vector<NamedInput>& bodies, double tolerance, double mid_tolerance);

}  // namespace korvel::kernel
