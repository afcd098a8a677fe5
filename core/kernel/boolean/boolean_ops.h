// The inner steps shared by every entry that runs a boolean: the model's reach, the configured builder, a pair built
// without changing its shapes.
#pragma once

#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

namespace korvel::kernel {

// Whether the whole shape, endless surfaces included, lies within the model's reach of the origin (tolerances.h).
bool within_model_reach(const TopoDS_Shape& shape);

// Refuses shapes beyond the model's reach with fail_text and the reason; configures (fuzzy by the modelling tolerance,
// parallel) and builds op; a fail alert writes fail_text and gives false.
bool run_boolean(const TopTools_ListOfShape& args, const TopTools_ListOfShape& tools, BRepAlgoAPI_BooleanOperation& op,
                 const char* fail_text);

// Builds op on one argument and one tool without changing either (their tolerances included), as OpenCASCADE
// otherwise may: the shapes can be shared with other bodies, kept rebuild states or other threads.
void build_pair(BRepAlgoAPI_BooleanOperation& op, const TopoDS_Shape& argument, const TopoDS_Shape& tool);

// Whether a cutting plane's point lies within the model's reach; otherwise fail_text and the reason are written:
// its cutting block would be computed in numbers too large to hold it.
bool plane_within_reach(const double origin[3], const char* fail_text);

}  // namespace korvel::kernel
