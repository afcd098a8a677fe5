// Checks on the sections of a loft that OpenCASCADE would crash on or turn into a flat body.
#pragma once

#include <TopoDS_Shape.hxx>

#include <string>
#include <vector>

namespace korvel::kernel {

// Empty when the sections (wires and vertices, in loft order) can be lofted; otherwise why not:
// two sections in a row that coincide, or, for a solid, that lie in the same plane; or more than two
// sections of different edge counts whose planes are not all parallel.
std::string loft_sections_problem(const std::vector<TopoDS_Shape>& sections, bool solid);

// Empty when the sections follow one another along the loft; otherwise why not: a section whose neighbours both lie
// on one side of its plane, where the loft would turn back through itself.
std::string loft_order_problem(const std::vector<TopoDS_Shape>& sections);

// Whether the built loft runs through itself. Sections on parallel planes are settled by the loft's own faces: their
// points stay between the end planes and rise one way across each face. Otherwise, or when that does not hold, the
// full self-intersection check decides.
bool loft_runs_through_itself(const TopoDS_Shape& loft, const std::vector<TopoDS_Shape>& sections);

}  // namespace korvel::kernel
