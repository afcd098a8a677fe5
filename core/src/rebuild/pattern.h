// Patterns: recorded feature tools replayed at other placements, whole bodies copied, and the placements.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "occt/bindings.h"
#include "rebuild/state.h"

namespace korvel {

// What the refusals call the copies: the pattern's, or the mirrored one.
enum class CopyKind { pattern, mirror };

// Leaves out the placements that put the shape where it stands or where an earlier placement put it, with their
// labels (the union is the same without them), then refuses copies that lie on the shape they copy, before any
// boolean: one that coincides with it face for face, or one with many faces on the shape's own. `feature` names
// the feature whose shape is copied (empty: a whole body). The replays and body patterns below do this first.
Result<void> keep_copies_apart(const ShapeHandle& shape, std::vector<Transform3x4>& placements,
                               std::vector<std::string>& labels, CopyKind kind, const std::string& feature = {});

// For each id in order: its recorded tool moved to every placement, the copies united in one batched
// union, applied with the recorded operation ("new" applied as "join") to the recorded body. The
// identity is never passed: the feature's own tool is already in the bodies. `labels` name the copies
// (by default their place in the list, from 1), so picks on a copy follow it.
Result<void> replay_patterned_features(std::vector<ShapeHandle>& bodies,
                                       const std::unordered_map<std::string, ToolEntry>& tools,
                                       const std::vector<std::string>& ids, std::vector<Transform3x4> placements,
                                       std::vector<std::string> labels = {}, CopyKind kind = CopyKind::pattern);

// With ids: replay_patterned_features. Otherwise the body and a moved copy of itself per placement,
// united in one batched union, replace the body (one body, even when the copies do not touch).
Result<void> pattern_body(std::vector<ShapeHandle>& bodies, const std::unordered_map<std::string, ToolEntry>& tools,
                          Index body, const std::vector<std::string>& ids, std::vector<Transform3x4> placements,
                          std::vector<std::string> labels = {});

// One rotation by k × step degrees about the axis per k in [first, last).
std::vector<Transform3x4> circular_pattern_transforms(int first, int last, const Vec3& origin, const Vec3& axis,
                                                      double step_degrees);
// One translation by (point − base) per point.
std::vector<Transform3x4> sketch_pattern_transforms(const std::vector<Vec3>& points, const Vec3& base);

}  // namespace korvel
