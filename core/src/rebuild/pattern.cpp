// Pattern replays and body patterns over the body list, and their placements.
#include "rebuild/pattern.h"

#include "geom/placement.h"
#include "kernel/names.h"
#include "occt/refs.h"
#include "rebuild/apply.h"

namespace korvel {

namespace {

// The shape moved to every placement, in order; the first failed move gives the kernel's text. Each copy's
// faces are named with its label, or without labels with its place in the list (from 1).
Result<std::vector<ShapeHandle>> placed_copies(const ShapeHandle& shape, const std::vector<Transform3x4>& placements,
                                               const std::vector<std::string>& labels, std::size_t room_before = 0) {
  std::vector<ShapeHandle> copies;
  copies.reserve(room_before + placements.size());
  copies.resize(room_before);
  for (std::size_t k = 0; k < placements.size(); ++k) {
    const NamingCopy copy(k < labels.size() ? labels[k] : name_of::copy_label(k + 1));
    auto moved = transform_shape(shape, placements[k]);
    if (!moved) return std::move(moved).take_error();
    copies.push_back(std::move(*moved));
  }
  return copies;
}

}  // namespace

// The copies are united in one batched boolean rather than one by one: the union is the same shape,
// and a hundred instances cost one intersection pass instead of a hundred growing ones.
Result<void> replay_patterned_features(std::vector<ShapeHandle>& bodies,
                                       const std::unordered_map<std::string, ToolEntry>& tools,
                                       const std::vector<std::string>& ids, const std::vector<Transform3x4>& placements,
                                       const std::vector<std::string>& labels) {
  for (const auto& id : ids) {
    const auto it = tools.find(id);
    if (it == tools.end()) return fail("patterned feature not found or failed");
    if (placements.empty()) continue;
    auto copies = placed_copies(it->second.tool, placements, labels);
    if (!copies) return std::move(copies).take_error();
    auto unioned = fuse_all(*copies);
    if (!unioned) return std::move(unioned).take_error();
    copies->clear();
    const Op op = it->second.op == Op::New ? Op::Join : it->second.op;
    auto applied = apply_boolean_to_body(bodies, std::move(*unioned), op, it->second.body);
    if (!applied) return applied;
  }
  return {};
}

Result<void> pattern_body(std::vector<ShapeHandle>& bodies, const std::unordered_map<std::string, ToolEntry>& tools,
                          Index body, const std::vector<std::string>& ids, const std::vector<Transform3x4>& placements,
                          const std::vector<std::string>& labels) {
  if (!ids.empty()) return replay_patterned_features(bodies, tools, ids, placements, labels);
  if (body >= bodies.size()) return fail("pattern body missing");
  ShapeHandle& source = bodies[static_cast<size_t>(body)];
  // The body itself first, then its placed copies, all in one union.
  auto all = placed_copies(source, placements, labels, 1);
  if (!all) return std::move(all).take_error();
  auto itself = source.copy();
  if (!itself) return std::move(itself).take_error();
  all->front() = std::move(*itself);
  auto unioned = fuse_all(*all);
  if (!unioned) return std::move(unioned).take_error();
  source = std::move(*unioned);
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
