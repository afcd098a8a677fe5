// The mirror and pattern arms: placements built from the feature, then a body or recorded tools repeated.
#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/naming/names.h"
#include "model/limits.h"
#include "occt/refs.h"
#include "rebuild/arms.h"
#include "rebuild/pattern.h"
#include "rebuild/selection.h"

namespace korvel {
namespace {

// A count from a document can be any 64-bit number: past the most instances it is refused with a text.
using limits::kMostInstances;

Err too_many_instances() {
  return fail("pattern has too many instances (at most " + std::to_string(kMostInstances) + ")");
}

// A count of 0 counts as 1.
Index at_least_one(Index count) { return std::max<Index>(count, 1); }

Transform3x4 translation(const Vec3& t) { return {1, 0, 0, t[0], 0, 1, 0, t[1], 0, 0, 1, t[2]}; }

// Whether an axis points the other way than the one a copy's angle is read about: the first of its x, y and z
// that is not nought is negative.
bool turned_axis(const Vec3& axis) {
  for (const double v : axis)
    if (std::abs(v) > 1e-12) return v < 0;
  return false;
}

}  // namespace

Result<void> mirror_arm(const Mirror& f, RebuildState& state) {
  const Vec3 n = normalized(f.normal);
  const double d = dot(f.origin, n);
  // The reflection I - 2 n nᵀ with translation 2 d n; a zero normal gives the identity.
  const Transform3x4 m{1 - 2 * n[0] * n[0], -2 * n[0] * n[1],    -2 * n[0] * n[2],    2 * d * n[0],
                       -2 * n[0] * n[1],    1 - 2 * n[1] * n[1], -2 * n[1] * n[2],    2 * d * n[1],
                       -2 * n[0] * n[2],    -2 * n[1] * n[2],    1 - 2 * n[2] * n[2], 2 * d * n[2]};
  // The mirror makes one copy: that it is the mirror's copy is all its faces' names need to tell.
  const std::string label(name_of::kMirrorCopy);
  if (!f.features.empty())
    return replay_patterned_features(state.bodies, state.tools, f.features, {m}, {label}, CopyKind::mirror);

  if (f.body >= state.bodies.size()) return fail("mirror body missing");
  ShapeHandle& body = state.bodies[static_cast<size_t>(f.body)];
  if (f.merge) {
    std::vector<Transform3x4> placements{m};
    std::vector<std::string> labels{label};
    if (auto apart = keep_copies_apart(body, placements, labels, CopyKind::mirror); !apart) return apart;
    // Mirrored in place (a normal of no length): the body joined with itself is the body.
    if (placements.empty()) return {};
  }
  auto copy = [&] {
    const NamingCopy mirrored(label);
    return transform_shape(body, m);
  }();
  if (!copy) return std::move(copy).take_error();
  if (!f.merge) {
    state.bodies.push_back(std::move(*copy));
    return {};
  }
  auto fused = fuse_shapes(body, *copy);
  if (!fused) return std::move(fused).take_error();
  body = std::move(*fused);
  return {};
}

Result<void> pattern_rect_arm(const PatternRect& f, RebuildState& state) {
  const Index n1 = at_least_one(f.count1), n2 = at_least_one(f.count2);
  if (n1 > kMostInstances || n2 > kMostInstances / n1) return too_many_instances();
  const Vec3 d1 = normalized(f.dir1);
  const Vec3 d2 = f.dir2 ? normalized(*f.dir2) : Vec3{0, 0, 0};
  std::vector<Transform3x4> placements;
  placements.reserve(static_cast<size_t>(n1 * n2 - 1));
  // A copy is labelled by its column and row, in every row, so a change of the spacing, the count or the other
  // direction leaves the other copies' names, and the picks on them, where they were.
  std::vector<std::string> labels;
  labels.reserve(placements.capacity());
  for (Index i = 0; i < n1; ++i) {
    for (Index j = 0; j < n2; ++j) {
      if (i == 0 && j == 0) continue;
      const double a = static_cast<double>(i) * f.spacing1, b = static_cast<double>(j) * f.spacing2;
      placements.push_back(translation({a * d1[0] + b * d2[0], a * d1[1] + b * d2[1], a * d1[2] + b * d2[2]}));
      labels.push_back(name_of::grid_cell(static_cast<std::size_t>(i), static_cast<std::size_t>(j)));
    }
  }
  return pattern_body(state.bodies, state.tools, f.body, f.features, placements, labels);
}

Result<void> pattern_circ_arm(const PatternCirc& f, RebuildState& state) {
  const Index n = at_least_one(f.count);
  if (n > kMostInstances) return too_many_instances();
  // A full turn shares the copies out evenly; any other angle puts the last copy on it.
  const bool full_turn = std::abs(f.angle - 360) < 1e-9;
  const double step = f.angle / static_cast<double>(full_turn ? n : std::max<Index>(n - 1, 1));
  const auto placements = circular_pattern_transforms(1, static_cast<int>(n), f.origin, f.axis, step);
  // A copy is named by the angle it is turned through, never by its place: a pick on the copy at 180° stays on
  // it when the count changes, or finds nothing there and says so. The angle is read about the axis turned, where
  // need be, so that the first of its x, y and z that is not nought is positive: an axis turned round with its angle
  // gives its copies the names they had.
  const double sense = turned_axis(f.axis) ? -1 : 1;
  std::vector<std::string> labels;
  labels.reserve(placements.size());
  for (Index k = 1; k < n; ++k) labels.push_back(name_of::angle_label(sense * static_cast<double>(k) * step));
  return pattern_body(state.bodies, state.tools, f.body, f.features, placements, labels);
}

Result<void> pattern_sketch_arm(const PatternSketch& f, RebuildState& state) {
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("pattern sketch not found");
  const auto placed = select_sketch_points(*it->second.geom);
  const std::vector<Vec3> points = sketch_points_3d(placed, it->second.plane);
  if (points.size() < 2) return fail("sketch needs a base point plus at least one more point");
  if (points.size() - 1 > kMostInstances) return too_many_instances();
  const std::vector<Vec3> others(points.begin() + 1, points.end());
  // Each copy is labelled by the sketch point it stands on, so deleting or adding another point leaves its name
  // and the picks on it; points without ids fit for a name label their copies by place.
  const std::vector<std::string> ids = placed_point_ids(placed);
  std::vector<std::string> labels;
  if (name_of::labels_by_id(ids))
    for (std::size_t i = 1; i < ids.size(); ++i) labels.push_back(name_of::point_label(ids[i]));
  return pattern_body(state.bodies, state.tools, f.body, f.features, sketch_pattern_transforms(others, points[0]),
                      labels);
}

}  // namespace korvel
