// The lock that every meshing of a shape takes: triangulations are written into shared faces.
#pragma once

#include <TopoDS_Shape.hxx>

#include "kernel/runtime/time_limit.h"

namespace korvel::kernel {

// Held across meshing and across every read of the triangulations that meshing wrote, so two
// threads never mesh (or read while meshing) shapes that share faces. OpenCASCADE still meshes the
// faces of one call in parallel on its own workers. Waiting for it does not count against a time limit.
ClockedMutex& mesh_mutex();

// Meshes the shape in parallel with absolute deflections, the caller holding mesh_mutex(); false when
// the time limit broke it off, leaving faces unmeshed.
bool mesh_shape(const TopoDS_Shape& shape, double linear, double angular);

}  // namespace korvel::kernel
