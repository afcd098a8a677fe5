// The inner steps shared by every entry that runs a boolean or leaves coplanar faces behind.
#pragma once

#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

class ShapeUpgrade_UnifySameDomain;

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

// Merges coplanar faces and collinear edges; on any exception gives back its input. A given unifier is
// the one used, so its history can be read afterwards.
TopoDS_Shape unify_same_domain(const TopoDS_Shape& shape, ShapeUpgrade_UnifySameDomain* with = nullptr);

}  // namespace korvel::kernel
