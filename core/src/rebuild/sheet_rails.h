// The sketch side of the sheet-metal arms: contour polylines, loft rails as polylines, their orientation,
// and the point rows from which a sheet loft is developed flat.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "rebuild/state.h"

namespace korvel {

// One rail of a sheet loft: a polyline in its sketch's plane.
struct LoftRail {
  PlaneDef plane;
  std::vector<Vec2> points;
};

// The contour's corners: the first line's start, then every line's end; only straight lines are allowed.
Result<std::vector<Vec2>> check_contour_flange_profile(const std::vector<Seg>& chain);

// A path's curves as one polyline in its sketch plane (points closer than 1e-9 to the last one dropped).
Result<LoftRail> eval_sheet_loft_profiles(const std::unordered_map<std::string, SketchEntry>& sketches,
                                          const PathRef& path);

// Points of the natural cubic spline (zero curvature at both ends) through the fit points over the chord
// length, `steps` per span with the span's start, then the last fit point; two points or fewer as given.
std::vector<Vec2> natural_spline_points(const std::vector<Vec2>& fit, int steps);

// Every rail after the first is reversed when its ends lie nearer the first rail's ends the other way round.
void orient_rails(std::vector<LoftRail>& rails);

// One model-space row of 72 points per rail, at corresponding stations: by arc length for two rails,
// else by level along the rails' common direction.
Result<std::vector<std::vector<Vec3>>> loft_rows(const std::vector<LoftRail>& rails);

// A point on the lofted surface: between the two rows' middle points, or the middle row's middle point.
Vec3 loft_reference_point(const std::vector<std::vector<Vec3>>& rows);

}  // namespace korvel
