// Where a sketch region's sides come from: the sketch curve under each, and the side names taken from it, so a pick
// on a face swept from a side follows the curve it was drawn as, not the side's place in the region's loop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/document.h"
#include "rebuild/state.h"

namespace korvel {

// Whether two sketch points are one: within 1e-6 in x and in y, the tolerance the sketch's curves meet and chain by.
bool points_meet(const Vec2& p, const Vec2& q);

// The sketch curve a region's segment is, or is a piece of (the regions are cut from the curves where they cross):
// the first non-construction curve it lies on; null when it lies on none, as in a sketch sent without its curves.
const Geom* curve_under(const std::vector<Geom>& geom, const SegDef& segment);

// Where a piece of a sketch curve lies: the curve's id and the interval it spans on the curve (see
// name_of::curve_piece), or the whole curve.
struct OnCurve {
  std::string id;
  double from = 0, to = 0;
  bool whole = false;
};

// The piece of the sketch curve g from a to b (both on it), `middle` a point inside it (on a closed curve, which
// way round it runs).
OnCurve piece_on(const Geom& g, const Vec2& a, const Vec2& b, const Vec2& middle);

// The piece of g a region's segment is: a whole closed curve or spline, which never come in pieces, is whole.
OnCurve segment_on(const Geom& g, const SegDef& s);

// The pieces' names: the whole curve's (name_of::curve), or a piece's by where it lies on its curve
// (name_of::curve_piece); a piece on no curve gets an empty name.
std::vector<std::string> curve_piece_names(const std::vector<std::optional<OnCurve>>& pieces);

// The names of a region's sides, loop by loop: after the curve each lies on and where on it (curve_piece_names),
// whatever their place in the loop; a segment on no curve after its region's label, loop and place. The label names
// the region's own face too: by the names of its outer loop's sides when each lies on a sketch curve
// (name_of::region_of_curves), else by its place (name_of::region).
struct RegionSides {
  std::vector<std::string> names;
  std::string label;
};
RegionSides region_sides(const SketchEntry& sketch, Index region);

}  // namespace korvel
