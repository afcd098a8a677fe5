// Turning a feature's sketch references (regions, picked curves, axis lines, paths) into kernel shapes and segments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "model/document.h"
#include "occt/bindings.h"
#include "occt/segment.h"
#include "rebuild/state.h"

namespace korvel {

PlaneFrame plane_frame(const PlaneDef& plane);

// A region-loop segment as a Seg; nothing for an unknown kind or a missing value.
std::optional<Seg> segment_from_def(const SegDef& def);
// The loop's convertible segments, in order; the others are left out silently.
std::vector<Seg> loop_segments(const std::vector<SegDef>& loop);
// loop_segments of every loop, outer loop first.
std::vector<std::vector<Seg>> region_loop_segments(const Region& region);

// For each id in order the first curve with it (missing ids skipped, repeats kept).
std::vector<const Geom*> picked_geometry(const std::vector<Geom>& geom, const std::vector<std::string>& ids);
// The curves that are neither construction geometry nor points, in sketch order.
std::vector<const Geom*> drawable_geometry(const std::vector<Geom>& geom);

// The picked curves (all drawable ones when `ids` is empty) as segments; "no curves picked" when none.
Result<std::vector<Seg>> curve_segments(const std::vector<Geom>& geom, const std::vector<std::string>& ids);
// The segments ordered end to end, each reversed where it runs against the chain.
Result<std::vector<Seg>> chain_path_curves(std::vector<Seg> segments);

// The planar face of each region index (all regions when empty), in index order.
Result<std::vector<ShapeHandle>> check_closed_profiles(const SketchEntry& sketch, const std::vector<Index>& regions);
Result<ShapeHandle> lookup_profile(const SketchEntry& sketch, Index region);
// Wires for a surface feature: picked curves grouped by touching ends, else region loops.
Result<std::vector<ShapeHandle>> surface_profile_wires(const SketchEntry& sketch, const std::vector<Index>& regions,
                                                       const std::vector<std::string>& curves);

struct Axis {
  Vec3 origin{};
  Vec3 direction{};
};
// The model-space axis of a sketch line.
Result<Axis> resolve_axis(const SketchEntry& sketch, const std::string& id);

// A path's chained segments in its sketch (ellipses are not path curves).
Result<std::vector<Seg>> resolve_path(const std::vector<Geom>& geom, const std::vector<std::string>& ids);
// The same curves, each with the id of its sketch curve.
struct PathCurve {
  Seg seg;
  std::string id;
};
Result<std::vector<PathCurve>> resolve_path_curves(const std::vector<Geom>& geom, const std::vector<std::string>& ids);
// A 2D sketch's path (its curves by id, all drawable ones when none) as a wire whose edges are named after the
// curves they came from ("c<id>"), so what is swept along it, or grown from it, is named after the path's curves
// rather than their places along it.
// Which way the wire runs: as its curves are drawn, or, for what is the same whichever way its path runs (a pipe),
// from the end whose curve's id comes first (as drawn where it is one curve), so that its start and end stay where
// they are when the path is drawn the other way round or listed in another order.
enum class PathSense { as_drawn, by_ids };
Result<ShapeHandle> named_path_wire(const SketchEntry& sketch, const std::vector<std::string>& ids,
                                    PathSense sense = PathSense::as_drawn);
// The wire of a sweep or pipe path: a 3D sketch's polyline or a 2D sketch's chained curves (named_path_wire).
Result<ShapeHandle> resolve_sweep_path(const RebuildState& state, const PathRef& path,
                                       PathSense sense = PathSense::as_drawn);

// The sketch's points flagged as centres (hole centres), or all its points.
std::vector<const Geom*> select_center_points(const std::vector<Geom>& geom);
std::vector<const Geom*> select_sketch_points(const std::vector<Geom>& geom);
// Model-space positions of the given point geometries that have a position, in order.
std::vector<Vec3> sketch_points_3d(const std::vector<const Geom*>& points, const PlaneDef& plane);
// The ids of the given point geometries that have a position, in order: one per point sketch_points_3d gives.
std::vector<std::string> placed_point_ids(const std::vector<const Geom*>& points);
// Model-space positions of every point of the sketch that has one (a sketch-driven pattern's instances).
std::vector<Vec3> pattern_points_3d(const std::vector<Geom>& geom, const PlaneDef& plane);

// The tool body indices in order, without the base and without indices beyond the body list.
std::vector<Index> combine_tool_bodies(const std::vector<Index>& tools, Index base, size_t body_count);

// The ids in order without every occurrence of `id`.
std::vector<std::string> curves_except(const std::vector<std::string>& ids, const std::string& id);
// The ids in order without those the path names (all kept when the path names none).
std::vector<std::string> curves_not_in(const std::vector<std::string>& ids, const PathRef& path);

}  // namespace korvel
