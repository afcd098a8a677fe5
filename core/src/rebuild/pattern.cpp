// Pattern replays and body patterns over the body list, and their placements.
#include "rebuild/pattern.h"

#include "rebuild/apply.h"
#include "rebuild/placement.h"

namespace korvel {

Result<void> replay_patterned_features(std::vector<ShapeHandle>& bodies,
                                       const std::unordered_map<std::string, ToolEntry>& tools,
                                       const std::vector<std::string>& ids,
                                       const std::vector<Transform3x4>& placements) {
  for (const auto& id : ids) {
    const auto it = tools.find(id);
    if (it == tools.end()) return fail("patterned feature not found or failed");
    if (placements.empty()) continue;
    std::vector<ShapeHandle> copies;
    for (const auto& m : placements) {
      auto moved = transform_shape(it->second.tool, m);
      if (!moved) return std::move(moved).take_error();
      copies.push_back(std::move(*moved));
    }
    auto unioned = fuse_tool_list(std::move(copies));
    if (!unioned) return std::move(unioned).take_error();
    const Op op = it->second.op == Op::New ? Op::Join : it->second.op;
    auto applied = apply_boolean_to_body(bodies, std::move(*unioned), op, it->second.body);
    if (!applied) return applied;
  }
  return {};
}

Result<void> pattern_body(std::vector<ShapeHandle>& bodies, const std::unordered_map<std::string, ToolEntry>& tools,
                          Index body, const std::vector<std::string>& ids,
                          const std::vector<Transform3x4>& placements) {
  if (!ids.empty()) return replay_patterned_features(bodies, tools, ids, placements);
  if (body >= bodies.size()) return fail("pattern body missing");
  ShapeHandle& source = bodies[static_cast<size_t>(body)];
  auto running = source.copy();
  if (!running) return std::move(running).take_error();
  for (const auto& m : placements) {
    auto moved = transform_shape(source, m);
    if (!moved) return std::move(moved).take_error();
    auto fused = fuse_shapes(*running, *moved);
    if (!fused) return std::move(fused).take_error();
    *running = std::move(*fused);
  }
  source = std::move(*running);
  return {};
}

std::vector<Transform3x4> circular_pattern_transforms(int first, int last, const Vec3& origin, const Vec3& axis,
                                                      double step_degrees) {
  std::vector<Transform3x4> out;
  for (int k = first; k < last; ++k)
    out.push_back(axis_angle_rotation(origin, axis, k * step_degrees * 0.017453292519943295));
  return out;
}

std::vector<Transform3x4> sketch_pattern_transforms(const std::vector<Vec3>& points, const Vec3& base) {
  std::vector<Transform3x4> out;
  out.reserve(points.size());
  for (const auto& p : points)
    out.push_back({1, 0, 0, p[0] - base[0], 0, 1, 0, p[1] - base[1], 0, 0, 1, p[2] - base[2]});
  return out;
}

}  // namespace korvel
