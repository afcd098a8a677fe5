// The flat pattern of a sheet as the rebuild answers it: outlines, bend lines and the thickness.
#pragma once

#include <array>
#include <vector>

namespace korvel {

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

}  // namespace korvel
