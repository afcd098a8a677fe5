// Whether a body runs through itself: OpenCASCADE's checker passes a tube folded through its own wall,
// and only its argument analyser, asked for self-intersections, finds the faces that cross.
#pragma once

#include <TopoDS_Shape.hxx>

namespace korvel::kernel {

// True when two faces or edges of the shape cross each other where they share no edge or vertex.
// It costs about one boolean of the shape with itself, so the arms run it on the few swept and
// tapered tools that can fold through themselves, never on a whole part.
bool runs_through_itself(const TopoDS_Shape& shape);

}  // namespace korvel::kernel
