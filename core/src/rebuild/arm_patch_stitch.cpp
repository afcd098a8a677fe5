// The patch and stitch arms: flat faces of sketch regions as a surface body, and surface bodies sewn into one.
#include <algorithm>
#include <functional>

#include "occt/stitch.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/body_guard.h"
#include "rebuild/selection.h"

namespace korvel {

Result<void> patch_arm(const std::string& id, const Patch& f, RebuildState& state) {
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("sketch not found");
  auto faces = check_closed_profiles(it->second, f.regions);
  if (!faces) return std::move(faces).take_error();
  return add_surface_body(state, id, std::move(*faces));
}

Result<void> stitch_arm(const Stitch& f, RebuildState& state) {
  constexpr const char* kPickTwo = "pick at least two surface bodies to stitch";
  if (f.bodies.size() < 2) return fail(kPickTwo);
  std::vector<Index> picked = f.bodies;
  std::sort(picked.begin(), picked.end());
  picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  if (picked.size() < 2) return fail(kPickTwo);
  if (picked.back() >= state.bodies.size()) return fail("stitch body missing");

  BodyRefs sewn;
  for (Index i : picked) sewn.push_back(std::cref(state.bodies[static_cast<size_t>(i)]));
  auto stitched = sound_body(stitch_faces(sewn, std::max(f.tolerance, 1e-6)), kStitchFaults);
  if (!stitched) return std::move(stitched).take_error();
  // The sewn body takes the place of the first of them; the bodies between close up behind it.
  for (auto i = picked.rbegin(); i != picked.rend(); ++i)
    state.bodies.erase(state.bodies.begin() + static_cast<std::ptrdiff_t>(*i));
  state.bodies.insert(state.bodies.begin() + static_cast<std::ptrdiff_t>(picked.front()), std::move(*stitched));
  return {};
}

}  // namespace korvel
