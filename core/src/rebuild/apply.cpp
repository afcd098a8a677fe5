// Tool application, tool fusing and the body-list measures.
#include "rebuild/apply.h"

#include <algorithm>
#include <cmath>

#include "kernel/base/tolerances.h"
#include "occt/bindings.h"

namespace korvel {
namespace {

constexpr BooleanOp kFuse = BooleanOp::fuse, kCut = BooleanOp::cut, kCommon = BooleanOp::common;
constexpr const char* kNothingToCut = "nothing to cut - create a body first";
// The relative rounding of a measured volume, taken generously.
constexpr double kVolumeNoise = 1e-7;

// Replaces bodies[index] by its boolean with the tool; the old handle goes away on success.
Result<void> replace_with_boolean(std::vector<ShapeHandle>& bodies, size_t index, const ShapeHandle& tool,
                                  BooleanOp op) {
  auto r = boolean_shapes(bodies[index], tool, op);
  if (!r) return std::move(r).take_error();
  bodies[index] = std::move(*r);
  return {};
}

Result<void> join_touching(std::vector<ShapeHandle>& bodies, ShapeHandle tool) {
  const auto touching = bodies_touching(bodies, 0, bodies.size(), tool);
  if (touching.empty()) {
    bodies.push_back(std::move(tool));
    return {};
  }
  ShapeHandle result = std::move(tool);
  for (auto it = touching.rbegin(); it != touching.rend(); ++it) {
    auto fused = boolean_shapes(bodies[*it], result, kFuse);
    if (!fused) return std::move(fused).take_error();
    result = std::move(*fused);
  }
  // Highest first so the lower indices stay valid while bodies are removed.
  for (auto it = touching.rbegin(); it + 1 != touching.rend(); ++it)
    bodies.erase(bodies.begin() + static_cast<std::ptrdiff_t>(*it));
  bodies[touching.front()] = std::move(result);
  return {};
}

}  // namespace

Result<void> apply_boolean_to_body(std::vector<ShapeHandle>& bodies, ShapeHandle tool, Op op,
                                   std::optional<Index> body) {
  if (op == Op::New) {
    bodies.push_back(std::move(tool));
    return {};
  }
  if (bodies.empty()) {
    if (op == Op::Join) {
      bodies.push_back(std::move(tool));
      return {};
    }
    return fail(kNothingToCut);
  }
  const size_t last = bodies.size() - 1;
  const size_t target = body ? static_cast<size_t>(std::min<Index>(*body, last)) : last;
  switch (op) {
    case Op::Join:
      if (!body) return join_touching(bodies, std::move(tool));
      return replace_with_boolean(bodies, target, tool, kFuse);
    case Op::Cut:
      for (size_t i = 0; i < bodies.size(); ++i) {
        auto r = replace_with_boolean(bodies, i, tool, kCut);
        if (!r) return r;
      }
      return {};
    case Op::Intersect:
      return replace_with_boolean(bodies, target, tool, kCommon);
    case Op::New:
      break;
  }
  return {};
}

Result<ShapeHandle> fuse_tool_list(std::vector<ShapeHandle> shapes) {
  if (shapes.empty()) return ShapeHandle();
  if (shapes.size() == 1) return std::move(shapes.front());
  // One batched union gives the same solid as joining the list one by one: shapes that touch nothing are
  // laid side by side without a boolean, and only groups that touch are fused, never a growing running result.
  return fuse_all(shapes);
}

Result<void> resolve_target_body(RebuildState& state, const std::string& id, ShapeHandle tool, Op op,
                                 std::optional<Index> body) {
  auto copy = tool.copy();
  if (!copy) return std::move(copy).take_error();
  state.tools.insert_or_assign(id, ToolEntry{std::move(*copy), op, body});
  return apply_boolean_to_body(state.bodies, std::move(tool), op, body);
}

std::optional<CutTrial> cut_every_body(const std::vector<ShapeHandle>& bodies, const ShapeHandle& tool) {
  CutTrial trial;
  double whole = 0;
  for (const auto& b : bodies) {
    // Both integrated over the faces: a body whose measures are known from how it was made (a form's, to
    // 1e-9) would otherwise differ from its uncut copy by the integration's error (1e-4 for a form) and seem bitten.
    auto before = face_mass_properties(b);
    auto cut = boolean_shapes(b, tool, kCut);
    if (!before || !cut) return std::nullopt;
    auto after = face_mass_properties(*cut);
    if (!after) return std::nullopt;
    whole += std::abs(before->volume);
    trial.removed += std::abs(before->volume) - std::abs(after->volume);
    trial.bodies.push_back(std::move(*cut));
  }
  // A difference of two large volumes carries their rounding: only a removal well above it, and above the
  // overlap threshold, tells for sure that the tool bites.
  trial.bites = trial.removed > tolerance::kOverlapVolume + kVolumeNoise * whole;
  return trial;
}

Result<void> commit_cut(RebuildState& state, const std::string& id, ShapeHandle tool, std::optional<Index> body,
                        CutTrial trial) {
  if (state.bodies.empty()) return fail(kNothingToCut);
  state.tools.insert_or_assign(id, ToolEntry{std::move(tool), Op::Cut, body});
  state.bodies = std::move(trial.bodies);
  return {};
}

Result<void> add_surface_body(RebuildState& state, const std::string& id, std::vector<ShapeHandle> shapes) {
  if (shapes.empty()) return fail("no profile selected");
  auto result = one_or_compound(std::move(shapes));
  if (!result) return std::move(result).take_error();
  return resolve_target_body(state, id, std::move(*result), Op::New, std::nullopt);
}

namespace {
// Boxes apart by more than the booleans' fuzzy value cannot share any volume.
bool boxes_apart(const ShapeHandle& a, const ShapeHandle& b) {
  const auto ba = bounding_box(a), bb = bounding_box(b);
  if (!ba || !bb) return false;
  for (int i = 0; i < 3; ++i)
    if ((*ba)[i] > (*bb)[i + 3] + tolerance::kModelling || (*bb)[i] > (*ba)[i + 3] + tolerance::kModelling) return true;
  return false;
}
}  // namespace

double overlap_volume(const std::vector<ShapeHandle>& bodies, const ShapeHandle& tool) {
  double sum = 0;
  for (const auto& b : bodies) {
    if (boxes_apart(b, tool)) continue;
    auto common = boolean_shapes(b, tool, kCommon);
    if (!common) continue;
    if (auto props = mass_properties(*common)) sum += std::abs(props->volume);
  }
  return sum;
}

std::optional<std::array<double, 6>> bodies_box(const std::vector<ShapeHandle>& bodies) {
  std::array<double, 6> u{INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
  for (const auto& b : bodies) {
    const auto box = bounding_box(b);
    if (!box) continue;
    for (int i = 0; i < 3; ++i) {
      // fmin/fmax drop a coordinate that is not a number.
      u[i] = std::fmin(u[i], (*box)[i]);
      u[i + 3] = std::fmax(u[i + 3], (*box)[i + 3]);
    }
  }
  if (!(u[0] <= u[3])) return std::nullopt;
  return u;
}

namespace {
std::optional<double> box_diagonal(const std::vector<ShapeHandle>& bodies) {
  const auto box = bodies_box(bodies);
  if (!box) return std::nullopt;
  const double dx = (*box)[3] - (*box)[0], dy = (*box)[4] - (*box)[1], dz = (*box)[5] - (*box)[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

double bodies_box_diagonal(const std::vector<ShapeHandle>& bodies) { return box_diagonal(bodies).value_or(100.0); }

double through_length(const std::vector<ShapeHandle>& bodies) { return 2 * bodies_box_diagonal(bodies) + 1000; }

double reference_search_distance(const std::vector<ShapeHandle>& bodies) {
  const auto d = box_diagonal(bodies);
  return d ? std::max(0.3 * *d, 5.0) : 30.0;
}

std::vector<size_t> bodies_touching(const std::vector<ShapeHandle>& bodies, size_t first, size_t last,
                                    const ShapeHandle& shape) {
  std::vector<size_t> out;
  for (size_t i = first; i < last && i < bodies.size(); ++i) {
    const auto d = shape_distance(bodies[i], shape);
    if (d && *d < tolerance::kTouching) out.push_back(i);
  }
  return out;
}

}  // namespace korvel
