// The geometry of a picked reference found again on a body, as typed records, and its 14-number
// form: the kernel entry fills it and the rebuild bundle carries it to the page unchanged.
#pragma once

#include <array>
#include <variant>

namespace korvel {

using Vec3 = std::array<double, 3>;

// Anything else: the point nearest the pick; for an edge also its ends (zero for a face).
struct RefOther {
  Vec3 point{};
  Vec3 start{}, end{};
};
// A straight edge: its start (as `point`), direction and ends.
struct RefLine {
  Vec3 point{};
  Vec3 direction{};
  Vec3 start{}, end{};
};
// A circular edge: centre, axis, radius and ends.
struct RefCircle {
  Vec3 centre{};
  Vec3 axis{};
  double radius = 0;
  Vec3 start{}, end{};
};
// A planar face: the point nearest the pick and the outward normal.
struct RefPlane {
  Vec3 point{};
  Vec3 normal{};
};
// The axis of a round face: the foot of the pick on the axis, its direction, and the radius of a
// cylinder (0 for a cone).
struct RefAxis {
  Vec3 point{};
  Vec3 direction{};
  double radius = 0;
};
// A vertex.
struct RefPoint {
  Vec3 point{};
};

// The alternatives stand in the order of the type numbers of the 14-number form (0 other, 1 line,
// 2 circle, 3 plane, 4 axis of a round face, 5 point), so `index()` is the type number.
using RefGeometry = std::variant<RefOther, RefLine, RefCircle, RefPlane, RefAxis, RefPoint>;

// Type, point, direction, radius, edge start, edge end: the form of the kernel entry and the wire.
using RefNumbers = std::array<double, 14>;

// Reads the kernel's numbers; an unknown type number reads as RefOther.
RefGeometry ref_from_numbers(const RefNumbers& n);
// Writes the numbers back, zero where a record has no value.
RefNumbers ref_numbers(const RefGeometry& g);

}  // namespace korvel
