// The flat pattern of a sheet as the rebuild answers it: outlines, bend lines and the thickness.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace korvel {

// What a line of the flat pattern was drawn from, so that a drawing's dimension placed on it can follow the sheet:
// the name of the sheet's edge (a piece's side, a seam where pieces meet, a bend's line) and of the corners at its
// first and last point, each empty where there is none; and which of them hold a place in a list, so they only
// confirm what lies where the dimension was.
struct FlatLineName {
  std::string edge, start, end;
  bool edge_ordinal = false, start_ordinal = false, end_ordinal = false;
};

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

}  // namespace korvel
