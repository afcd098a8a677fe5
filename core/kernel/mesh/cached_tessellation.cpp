// The flat entries of the display meshes kept per shape and deflection, so a body that comes out of a rebuild
// unchanged is not meshed again; and of the size estimate that bounds them and the rebuild caches.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/mesh/shape_bytes.h"
#include "kernel/mesh/tessellate.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"
#include "kernel/runtime/kernel_state.h"

using namespace korvel::kernel;

extern "C" int occt_tessellate_cached(int shape, double linear, double angular, std::uint8_t** out,
                                      std::size_t* out_len) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    // Written from what is known at once: keeping it would only push other meshes out.
    if (known_blob(shape, linear, angular, out, out_len)) return 1;
    std::vector<std::uint8_t> kept;
    if (kernel_state().meshes.find(s, linear, angular, kept)) {
      auto* buffer = static_cast<std::uint8_t*>(std::malloc(kept.empty() ? 1 : kept.size()));
      if (buffer == nullptr) throw std::bad_alloc();
      if (!kept.empty()) std::memcpy(buffer, kept.data(), kept.size());
      *out = buffer;
      *out_len = kept.size();
      return 1;
    }
    // A mesh broken off by the time limit fails here and is never kept.
    if (!tessellate_blob(s, linear, angular, out, out_len)) return 0;
    kernel_state().meshes.store(s, linear, angular, *out, *out_len);
    return 1;
  });
}

extern "C" void occt_set_mesh_cache_limit(double bytes) { kernel_state().meshes.set_limit(bytes > 0 ? bytes : 0); }

extern "C" void occt_clear_mesh_cache() { kernel_state().meshes.clear(); }

extern "C" void occt_mesh_cache_stats(double out[4]) { kernel_state().meshes.stats(out); }

extern "C" double occt_shape_bytes(int shape) {
  return guarded(-1.0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return -1.0;
    return shape_bytes(s);
  });
}
