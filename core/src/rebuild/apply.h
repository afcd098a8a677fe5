// Applying a feature's tool to the bodies by its operation, fusing per-profile results, and
// the measures over the body list that the arms use.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "model/records.h"
#include "occt/shape_handle.h"
#include "rebuild/state.h"

namespace korvel {

// Combines `tool` (consumed) with the bodies: new appends; join merges into the target, or
// into every body it touches; cut cuts every body; intersect keeps the target's common part.
// The target is min(body, last) when given, else the last body.
Result<void> apply_boolean_to_body(std::vector<ShapeHandle>& bodies, ShapeHandle tool, Op op,
                                   std::optional<Index> body);

// The union of the shapes (one batched union, see fuse_all); consumes them.
// An empty list gives an empty handle.
Result<ShapeHandle> fuse_tool_list(std::vector<ShapeHandle> shapes);

// Records a copy of the tool under the feature id (for mirror and pattern replays), then applies it.
Result<void> resolve_target_body(RebuildState& state, const std::string& id, ShapeHandle tool, Op op,
                                 std::optional<Index> body);

// A surface result always becomes one new last body (a compound when there are several shapes).
Result<void> add_surface_body(RebuildState& state, const std::string& id, std::vector<ShapeHandle> shapes);

// Every body cut by a tool, and the volume the cuts removed; a trial is kept as the feature's result.
struct CutTrial {
  std::vector<ShapeHandle> bodies;
  double removed = 0;
  bool bites = false;  // the removed volume alone shows an overlap; otherwise a common has to tell
};
// None when a cut or a volume fails, so the caller falls back to measuring commons.
std::optional<CutTrial> cut_every_body(const std::vector<ShapeHandle>& bodies, const ShapeHandle& tool);
// Records a copy of the tool under the feature id, like resolve_target_body's cut, and takes the trial's bodies.
Result<void> commit_cut(RebuildState& state, const std::string& id, ShapeHandle tool, std::optional<Index> body,
                        CutTrial trial);

// Sum of the volumes the tool shares with each body; failed commons count 0.
double overlap_volume(const std::vector<ShapeHandle>& bodies, const ShapeHandle& tool);

// The box around every body's box (bodies without one skipped); none when no body has a box.
std::optional<std::array<double, 6>> bodies_box(const std::vector<ShapeHandle>& bodies);
// Diagonal of that box, 100 without one.
double bodies_box_diagonal(const std::vector<ShapeHandle>& bodies);
// Length of a through extrusion: 2 × diagonal + 1000.
double through_length(const std::vector<ShapeHandle>& bodies);
// Distance within which picked references are found again: max(5, 0.3 × diagonal), 30 without a box.
double reference_search_distance(const std::vector<ShapeHandle>& bodies);

// Indices in [first, last) of the bodies that touch `shape` (nearer than the touching tolerance).
std::vector<size_t> bodies_touching(const std::vector<ShapeHandle>& bodies, size_t first, size_t last,
                                    const ShapeHandle& shape);

}  // namespace korvel
