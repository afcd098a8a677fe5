// Whether a round tube of a given radius can follow a path without running through itself.
#pragma once

#include <TopoDS_Wire.hxx>

namespace korvel::kernel {

// False when the tube would fold through itself: the path bends tighter than the tube's radius somewhere,
// a piece between two sharp corners (or a corner and an end) is too short for the tube to turn both, or two
// parts of the path that are not neighbours come closer than the tube's diameter. The path is followed as a
// polyline about a quarter of the radius fine; what falls between its points is left to the
// self-intersection check of the built tube.
bool pipe_path_fits(const TopoDS_Wire& path, double radius);

}  // namespace korvel::kernel
