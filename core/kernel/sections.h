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

}  // namespace korvel::kernel
