// Everything the layer keeps from one entry to the next, in one object: what it keeps so as not to work it out
// again, and the locks of OpenCASCADE's work that goes through process-wide variables.
#pragma once

#include "kernel/blend/kept_blends.h"
#include "kernel/form/form_table.h"
#include "kernel/measure/face_shares.h"
#include "kernel/measure/kept_by_shape.h"
#include "kernel/measure/measures.h"
#include "kernel/mesh/mesh_cache.h"
#include "kernel/runtime/time_limit.h"

namespace korvel::kernel {

// Made when the layer is loaded, before any entry runs (in the kernel worker: as the worker starts), and kept for
// the life of the process: the shapes it holds at exit would otherwise be freed after OpenCASCADE's own statics.
// What it keeps for the rebuilds follows the rebuild caches they keep: the core prunes the face shares and the
// blends to the bodies the caches' states hold, and forgets the bodies' measures, whenever those states change
// (occt_keep_face_shares_of, occt_forget_body_measures, occt_keep_blends_on).
struct KernelState {
  // Faces' shares of their solids' volume and area, kept for the faces of the bodies the rebuild caches hold.
  FaceShares face_shares;
  // Bodies' measures, kept for the rest of a rebuild: it measures its bodies more than once (the check of a
  // feature's result, the check of the bodies it leaves, the body's properties at the end).
  KeptByShape<ShapeMeasures> body_measures{256};
  // The last few fillets and chamfers built, kept for the bodies the rebuild caches hold.
  KeptBlends blends;
  // Display meshes per shape and deflection, bounded in bytes (occt_set_mesh_cache_limit).
  MeshCache meshes;
  // Every freeform patch surface the layer made, with its span counts and sharp flags.
  FormTable forms;

  // Fillets and chamfers put their result together with OpenCASCADE's older boolean builder, which keeps its work
  // in process-wide variables: two built at once on different threads read each other's and hand back a wrong
  // solid without an error. They are built one at a time.
  ClockedMutex blend_lock;
  // Translator settings and the XCAF application are process-wide: one exchange at a time (ExchangeSession).
  ClockedMutex exchange_lock;
  // Triangulations are written into faces that shapes share: one meshing, or reading of what meshing wrote, at a
  // time (mesh_mutex).
  ClockedMutex mesh_lock;
};

KernelState& kernel_state();

}  // namespace korvel::kernel
