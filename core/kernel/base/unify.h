// The merger of coplanar faces and collinear edges that every named result goes through.
#pragma once

#include <TopoDS_Shape.hxx>

class ShapeUpgrade_UnifySameDomain;

namespace korvel::kernel {

// Merges coplanar faces and collinear edges; on any exception gives back its input. A given unifier is
// the one used, so its history can be read afterwards.
TopoDS_Shape unify_same_domain(const TopoDS_Shape& shape, ShapeUpgrade_UnifySameDomain* with = nullptr);

}  // namespace korvel::kernel
