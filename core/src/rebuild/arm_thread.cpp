// The thread arm: a modelled thread is cut into its body; a cosmetic one changes nothing.
#include "occt/thread.h"
#include "rebuild/arms.h"

namespace korvel {

Result<void> thread_arm(const Thread& f, RebuildState& state) {
  if (!f.modeled) return {};
  if (f.body >= state.bodies.size()) return fail("thread body missing");
  ShapeHandle& body = state.bodies[static_cast<size_t>(f.body)];
  auto threaded = cut_thread(body, f.origin, normalized(f.axis), f.radius, f.pitch, f.length, f.external);
  if (!threaded) return std::move(threaded).take_error();
  body = std::move(*threaded);
  return {};
}

}  // namespace korvel
