// The layer's one kept state.
#include "kernel/runtime/kernel_state.h"

namespace korvel::kernel {

KernelState& kernel_state() {
  static KernelState* const state = new KernelState;
  return *state;
}

namespace {
// Made at load time, so its making never counts against an entry's time.
const bool made_at_load = (kernel_state(), true);
}  // namespace

}  // namespace korvel::kernel
