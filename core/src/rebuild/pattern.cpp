// Pattern replays and body patterns over the body list, and their placements.
#include "rebuild/pattern.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "geom/placement.h"
#include "kernel/naming/names.h"
#include "occt/refs.h"
#include "rebuild/apply.h"

namespace korvel {

namespace {

// Curved faces of the copies lying on the shape's own, times the shape's faces: the work of a union of copies that
// lie on one another grows with both. A plate whose copy put 110 hole walls on its 127 faces joined in a second
// and a half, one that put 420 on its 447 faces in twelve seconds, and the default drafts' circular pattern, 909
// on a part of 806 faces, ran for minutes: past this the union is refused.
constexpr double kMostWorkOnOneAnother = 200'000;

// Rotation parts equal to this, and translations to this (mm), put a shape in the same place: a turn by
// 360 degrees is the identity to within 1e-15, and copies a hair apart are caught by their faces below.
constexpr double kSameRotation = 1e-12;
constexpr double kSameTranslation = 1e-9;

bool same_place(const Transform3x4& a, const Transform3x4& b) {
  for (std::size_t i = 0; i < 12; ++i)
    if (std::abs(a[i] - b[i]) > (i % 4 == 3 ? kSameTranslation : kSameRotation)) return false;
  return true;
}

constexpr Transform3x4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// The placements without those that put the shape where it stands or where an earlier one put it, with their
// labels (each copy keeps its own, by default its place in the given list): a shape joined with itself is
// that shape, so they change nothing, and OpenCASCADE takes minutes over such a union.
void drop_repeated_places(std::vector<Transform3x4>& placements, std::vector<std::string>& labels) {
  for (std::size_t k = labels.size(); k < placements.size(); ++k) labels.push_back(std::to_string(k + 1));
  // Sorted along the translations' x, only neighbours within the tolerance need comparing.
  std::vector<std::size_t> order(placements.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return placements[a][3] < placements[b][3]; });
  std::vector<char> dropped(placements.size(), 0);
  for (std::size_t a = 0; a < order.size(); ++a) {
    const std::size_t i = order[a];
    if (same_place(placements[i], kIdentity)) dropped[i] = 1;
    for (std::size_t b = a + 1; b < order.size() && placements[order[b]][3] - placements[i][3] <= kSameTranslation;
         ++b) {
      const std::size_t j = order[b];
      if (same_place(placements[i], placements[j])) dropped[std::max(i, j)] = 1;
    }
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < placements.size(); ++k) {
    if (dropped[k]) continue;
    if (kept != k) {
      placements[kept] = placements[k];
      labels[kept] = std::move(labels[k]);
    }
    ++kept;
  }
  placements.resize(kept);
  labels.resize(kept);
}

// Refuses copies that lie on the shape they copy, before any boolean: one that coincides with it face for
// face adds nothing, and many faces on one another hold the union up for minutes. A copy is named by its label.
Result<void> refuse_copies_on_the_shape(const ShapeHandle& shape, const std::vector<Transform3x4>& placements,
                                        const std::vector<std::string>& labels, CopyKind kind,
                                        const std::string& feature) {
  if (placements.empty()) return {};
  auto on = copies_on_shape(shape, placements);
  if (!on) return std::move(on).take_error();
  const bool mirror = kind == CopyKind::mirror;
  const std::string target = feature.empty() ? "the body" : "feature " + feature;
  if (on->whole != 0) {
    if (mirror)
      return fail("the mirrored copy lies exactly on " + target +
                  ": it is symmetric about the mirror plane (nothing to join)");
    // A copy is told as the dialog counts them: a circular one by its place from 1, a grid's first-row one by its
    // column alone.
    const std::string& label = labels[static_cast<std::size_t>(on->whole - 1)];
    const std::string copy = name_of::is_angle_label(label) ? std::to_string(on->whole)
                             : label.size() > 2 && label.compare(label.size() - 2, 2, ".0") == 0
                                 ? label.substr(0, label.size() - 2)
                                 : label;
    return fail("copy " + copy + " of the pattern lies exactly on " + target +
                ": it repeats itself there (change the angle or the count)");
  }
  if (static_cast<double>(on->lying) * on->faces > kMostWorkOnOneAnother) {
    const std::string how_many = std::to_string(on->lying) + " of ";
    const std::string which = " curved faces lie on faces of " + target + " (of " + std::to_string(on->faces) +
                              " faces), too much to join in reasonable time";
    if (mirror) return fail("the mirrored copy lies on " + target + ": " + how_many + "its" + which);
    return fail("the pattern's copies lie on one another: " + how_many + "their" + which +
                " - change the angle or the spacing, or pattern features in place of the whole body");
  }
  return {};
}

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

Result<void> keep_copies_apart(const ShapeHandle& shape, std::vector<Transform3x4>& placements,
                               std::vector<std::string>& labels, CopyKind kind, const std::string& feature) {
  drop_repeated_places(placements, labels);
  return refuse_copies_on_the_shape(shape, placements, labels, kind, feature);
}

// The copies are united in one batched boolean rather than one by one: the union is the same shape,
// and a hundred instances cost one intersection pass instead of a hundred growing ones.
Result<void> replay_patterned_features(std::vector<ShapeHandle>& bodies,
                                       const std::unordered_map<std::string, ToolEntry>& tools,
                                       const std::vector<std::string>& ids, std::vector<Transform3x4> placements,
                                       std::vector<std::string> labels, CopyKind kind) {
  drop_repeated_places(placements, labels);
  for (const auto& id : ids) {
    const auto it = tools.find(id);
    if (it == tools.end()) return fail("patterned feature not found or failed");
    if (placements.empty()) continue;
    if (auto apart = refuse_copies_on_the_shape(it->second.tool, placements, labels, kind, id); !apart) return apart;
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
                          Index body, const std::vector<std::string>& ids, std::vector<Transform3x4> placements,
                          std::vector<std::string> labels) {
  if (!ids.empty()) return replay_patterned_features(bodies, tools, ids, std::move(placements), std::move(labels));
  if (body >= bodies.size()) return fail("pattern body missing");
  ShapeHandle& source = bodies[static_cast<size_t>(body)];
  if (auto apart = keep_copies_apart(source, placements, labels, CopyKind::pattern); !apart) return apart;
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
