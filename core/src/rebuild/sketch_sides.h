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

// How far along the sketch curve g, from its start, the point p (on or beside it) lies: a line from a, an arc
// counter-clockwise from its start, a circle from its parameter origin (the +x side of its centre), an ellipse
// from its major axis, a spline along its points. Only the order of the values counts.
double along_curve(const Vec2& p, const Geom& g);

// A point inside a region's segment whichever way the loop runs over it: a line's or an arc's middle; none for a
// segment that is a whole closed curve, which never comes in pieces.
std::optional<Vec2> segment_middle(const SegDef& s);

// Where a piece of a sketch curve lies: the curve's id and how far along it from its start.
struct OnCurve {
  std::string id;
  double along = 0;
};

// The pieces' names: each after its curve, numbered along it from its start among the pieces of the same curve
// (name_of::curve); a piece on no curve gets an empty name.
std::vector<std::string> curve_piece_names(const std::vector<std::optional<OnCurve>>& pieces);

// The names of a region's sides, loop by loop: name_of::curve after the curve each lies on, the pieces of one curve
// numbered along it from its start (a line from a, an arc from its start, a circle or an ellipse from its parameter
// origin, a spline along its points), whatever their place in the loop; a segment on no curve after its region,
// loop and place.
std::vector<std::string> region_side_names(const SketchEntry& sketch, Index region);

}  // namespace korvel
