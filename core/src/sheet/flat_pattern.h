// The flat pattern of a sheet as the rebuild answers it (outlines, bend lines and the thickness), and its making
// from the sheet's state.
#pragma once

#include <array>
#include <vector>

#include "common/result.h"
#include "occt/segment.h"

namespace korvel {

struct SheetState;

struct BendLine {
  std::array<double, 2> a{0, 0};
  std::array<double, 2> b{0, 0};
  double angle = 0;   // degrees
  double radius = 0;  // inner radius, mm
  bool up = true;
};

struct FlatPattern {
  std::vector<std::vector<std::array<float, 2>>> outline;
  std::vector<BendLine> bends;
  double thickness = 0;
};

// The flat pattern of the whole sheet: groups laid out in rows, their flat faces projected to an outline,
// the bend lines and the thickness.
Result<FlatPattern> develop_flat_pattern(const SheetState& sheet);

// The offset of each group in the flat layout, from each group's box [xmin, ymin, xmax, ymax]; a group
// without points has an empty box and keeps (0, 0).
std::vector<Vec2> arrange_flat_groups(const std::vector<std::array<double, 4>>& boxes);

}  // namespace korvel
