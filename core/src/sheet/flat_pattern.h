// The flat pattern of a sheet as the rebuild answers it (outlines, bend lines and the thickness), and its making
// from the sheet's state.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/result.h"
#include "occt/segment.h"

namespace korvel {

// What a line of the flat pattern was drawn from, so that a drawing's dimension placed on it can follow the sheet:
// the name of the sheet's edge (a piece's side, a seam where pieces meet, a bend's line) and of the corners at its
// first and last point, each empty where there is none; and which of them hold a place in a list, so they only
// confirm what lies where the dimension was.
struct FlatLineName {
  std::string edge, start, end;
  bool edge_ordinal = false, start_ordinal = false, end_ordinal = false;
};

struct SheetState;
struct BendRecord;

struct BendLine {
  std::array<double, 2> a{0, 0};
  std::array<double, 2> b{0, 0};
  double angle = 0;   // degrees
  double radius = 0;  // inner radius, mm
  bool up = true;
  FlatLineName name;  // the bend's line and its ends
};

struct FlatPattern {
  std::vector<std::vector<std::array<float, 2>>> outline;
  std::vector<BendLine> bends;
  double thickness = 0;
  // One per outline polyline, or none.
  std::vector<FlatLineName> names;
};

// The flat pattern of the whole sheet: groups laid out in rows, their flat faces projected to an outline,
// the bend lines and the thickness.
Result<FlatPattern> develop_flat_pattern(const SheetState& sheet);

// The names of the flat pattern's outline polylines (laid out with the groups' `offsets`), one per polyline, and of
// its bend lines: each line is named after the sides of the pieces it lies on (several: the seam where they meet),
// each end after the sides meeting at that corner. A line on no side, or on a loft's outline, has no names.
std::vector<FlatLineName> name_flat_outline(const SheetState& sheet, const std::vector<Vec2>& offsets,
                                            const std::vector<std::vector<std::array<float, 2>>>& outline);
FlatLineName name_bend_line(const BendRecord& bend);

// The offset of each group in the flat layout, from each group's box [xmin, ymin, xmax, ymax]; a group
// without points has an empty box and keeps (0, 0).
std::vector<Vec2> arrange_flat_groups(const std::vector<std::array<double, 4>>& boxes);

}  // namespace korvel
