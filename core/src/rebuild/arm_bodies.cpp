// The arms that work on whole bodies: split by a plane, combine with tool bodies, move a body or a copy.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/placement.h"
#include "kernel/base/tolerances.h"
#include "occt/bindings.h"
#include "rebuild/arms.h"
#include "rebuild/selection.h"

namespace korvel {
namespace {

// A side of a split holds material when its volume can be read and exceeds 1e-9 mm3.
bool holds_material(const ShapeHandle& side) {
  const auto props = mass_properties(side);
  return props && std::abs(props->volume) > 1e-9;
}

BooleanOp combine_code(Op op) {
  switch (op) {
    case Op::Cut:
      return BooleanOp::cut;
    case Op::Intersect:
      return BooleanOp::common;
    case Op::New:
    case Op::Join:
      break;
  }
  return BooleanOp::fuse;
}

Vec3 negated(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }

// Whether the plane lies farther from the body than its cutting face reaches (2 x diagonal + 10): such a
// plane cuts nothing, although the kernel's block, stretched to take in the whole body, would keep it all.
// A point beyond the model's reach is left to the kernel, which says so.
bool plane_misses_body(const ShapeHandle& body, const Vec3& origin, const Vec3& n) {
  for (double c : origin)
    if (!(std::abs(c) <= tolerance::kModelReach)) return false;
  const auto box = bounding_box(body);
  if (!box) return false;
  const auto& b = *box;
  const Vec3 side{b[3] - b[0], b[4] - b[1], b[5] - b[2]};
  const double diagonal = std::sqrt(dot(side, side));
  const Vec3 mid{(b[0] + b[3]) / 2 - origin[0], (b[1] + b[4]) / 2 - origin[1], (b[2] + b[5]) / 2 - origin[2]};
  const double half_depth = (std::abs(side[0] * n[0]) + std::abs(side[1] * n[1]) + std::abs(side[2] * n[2])) / 2;
  return std::abs(dot(mid, n)) - half_depth > 2 * diagonal + 10;
}

}  // namespace

Result<void> split_arm(const Split& f, RebuildState& state) {
  if (f.body >= state.bodies.size()) return fail("split body missing");
  const size_t index = static_cast<size_t>(f.body);
  auto working = state.bodies[index].copy();
  if (!working) return std::move(working).take_error();
  const Vec3 n = normalized(f.normal);
  if (plane_misses_body(*working, f.origin, n)) return fail("the split plane does not cut the body");
  auto positive = split_body(*working, f.origin, n);
  if (!positive) return std::move(positive).take_error();
  auto negative = split_body(*working, f.origin, negated(n));
  if (!negative) return std::move(negative).take_error();
  const bool has_positive = holds_material(*positive), has_negative = holds_material(*negative);
  if (!has_positive && !has_negative) return fail("the split plane does not cut the body");

  if (f.keep == "positive" || f.keep == "negative") {
    ShapeHandle& kept = f.keep == "positive" ? *positive : *negative;
    if (!(f.keep == "positive" ? has_positive : has_negative))
      return fail("nothing of the body is on that side of the split plane");
    state.bodies[index] = std::move(kept);
    return {};
  }
  if (has_positive && has_negative) {
    state.bodies[index] = std::move(*positive);
    state.bodies.push_back(std::move(*negative));
  } else {
    state.bodies[index] = std::move(has_positive ? *positive : *negative);
  }
  return {};
}

Result<void> combine_arm(const Combine& f, RebuildState& state) {
  if (f.base >= state.bodies.size()) return fail("base body missing");
  auto copy = state.bodies[static_cast<size_t>(f.base)].copy();
  if (!copy) return std::move(copy).take_error();
  ShapeHandle result = std::move(*copy);
  // A tool listed twice is applied twice.
  for (Index t : f.tools) {
    if (t == f.base) continue;
    if (t >= state.bodies.size()) return fail("tool body missing");
    auto r = boolean_shapes(result, state.bodies[static_cast<size_t>(t)], combine_code(f.operation));
    if (!r) return std::move(r).take_error();
    result = std::move(*r);
  }
  state.bodies[static_cast<size_t>(f.base)] = std::move(result);
  if (f.keepTools) return {};
  std::vector<Index> used = combine_tool_bodies(f.tools, f.base, state.bodies.size());
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  // Highest first, so the indices still to remove stay where they were.
  for (auto it = used.rbegin(); it != used.rend(); ++it)
    state.bodies.erase(state.bodies.begin() + static_cast<std::ptrdiff_t>(*it));
  return {};
}

Result<void> move_body_arm(const MoveBody& f, RebuildState& state) {
  if (f.body >= state.bodies.size()) return fail("body missing");
  const size_t index = static_cast<size_t>(f.body);
  auto copy = state.bodies[index].copy();
  if (!copy) return std::move(copy).take_error();
  ShapeHandle moved = std::move(*copy);
  if (std::abs(f.angle) > 1e-12 && dot(f.rotateAxis, f.rotateAxis) > 1e-12) {
    auto r =
        transform_shape(moved, axis_angle_rotation(f.rotateOrigin, f.rotateAxis, f.angle * std::numbers::pi / 180));
    if (!r) return std::move(r).take_error();
    moved = std::move(*r);
  }
  if (dot(f.translate, f.translate) > 0) {
    auto r = translate_shape(moved, f.translate);
    if (!r) return std::move(r).take_error();
    moved = std::move(*r);
  }
  if (f.copy)
    state.bodies.push_back(std::move(moved));
  else
    state.bodies[index] = std::move(moved);
  return {};
}

}  // namespace korvel
