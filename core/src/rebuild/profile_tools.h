// The per-profile step of the sketch-based arms: one shape made from each profile, then fused and applied.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "rebuild/apply.h"

namespace korvel {

// make(profile) for each profile in order, each profile released as soon as it has been used;
// the first failure ends it with that failure's text.
template <class Make>
Result<std::vector<ShapeHandle>> shapes_from_profiles(std::vector<ShapeHandle> profiles, Make&& make) {
  std::vector<ShapeHandle> shapes;
  shapes.reserve(profiles.size());
  for (ShapeHandle& profile : profiles) {
    Result<ShapeHandle> r = make(profile);
    profile.reset();
    if (!r) return std::move(r).take_error();
    shapes.push_back(std::move(*r));
  }
  return shapes;
}

// Fuses the per-profile shapes into one tool and applies it to the bodies by the operation.
inline Result<void> apply_profile_shapes(RebuildState& state, const std::string& id, std::vector<ShapeHandle> shapes,
                                         Op op, std::optional<Index> body) {
  auto tool = fuse_tool_list(std::move(shapes));
  if (!tool) return std::move(tool).take_error();
  if (!*tool) return fail("no profile selected");
  return resolve_target_body(state, id, std::move(*tool), op, body);
}

}  // namespace korvel
