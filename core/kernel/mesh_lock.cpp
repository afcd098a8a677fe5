// The process-wide meshing lock.
#include "kernel/mesh_lock.h"

namespace korvel::kernel {

std::mutex& mesh_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace korvel::kernel
