// The meshing lock (the kernel state's) and the mesher that stops at the time limit.
#include "kernel/mesh/mesh_lock.h"

#include <BRepMesh_IncrementalMesh.hxx>

#include "kernel/runtime/kernel_state.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

ClockedMutex& mesh_mutex() { return kernel_state().mesh_lock; }

bool mesh_shape(const TopoDS_Shape& shape, double linear, double angular) {
  BRepMesh_IncrementalMesh mesher;
  mesher.SetShape(shape);
  IMeshTools_Parameters& p = mesher.ChangeParameters();
  p.Deflection = linear;
  p.Angle = angular;
  p.Relative = Standard_False;
  p.InParallel = Standard_True;
  mesher.Perform(thread_progress());
  return !operation_overran();
}

}  // namespace korvel::kernel
