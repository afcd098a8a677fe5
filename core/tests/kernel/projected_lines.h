// Measures over projected polylines that the projection tests compare against known geometry.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "occt/bindings.h"

namespace korvel::testing {

struct Extent {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
};

inline bool of_kind(const ProjectedLine& l, std::initializer_list<int> kinds) {
  return std::find(kinds.begin(), kinds.end(), l.kind) != kinds.end();
}

// The box around every point of the polylines of the given kinds.
inline Extent extent(const std::vector<ProjectedLine>& lines, std::initializer_list<int> kinds) {
  Extent e;
  for (const ProjectedLine& l : lines) {
    if (!of_kind(l, kinds)) continue;
    for (const auto& p : l.points) {
      e.x0 = std::min<double>(e.x0, p[0]), e.x1 = std::max<double>(e.x1, p[0]);
      e.y0 = std::min<double>(e.y0, p[1]), e.y1 = std::max<double>(e.y1, p[1]);
    }
  }
  return e;
}

inline int count_kind(const std::vector<ProjectedLine>& lines, int kind) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.kind == kind; }));
}

// Summed length of the polylines of one kind.
inline double length_of_kind(const std::vector<ProjectedLine>& lines, int kind) {
  double total = 0;
  for (const ProjectedLine& l : lines) {
    if (l.kind != kind) continue;
    for (std::size_t i = 1; i < l.points.size(); ++i)
      total += std::hypot(l.points[i][0] - l.points[i - 1][0], l.points[i][1] - l.points[i - 1][1]);
  }
  return total;
}

// Summed length of the polylines of one kind that lie wholly on the vertical x = `x`.
inline double vertical_run(const std::vector<ProjectedLine>& lines, int kind, double x, double tol = 1e-3) {
  double total = 0;
  for (const ProjectedLine& l : lines) {
    if (l.kind != kind) continue;
    if (!std::all_of(l.points.begin(), l.points.end(), [&](const auto& p) { return std::abs(p[0] - x) < tol; }))
      continue;
    for (std::size_t i = 1; i < l.points.size(); ++i) total += std::abs(l.points[i][1] - l.points[i - 1][1]);
  }
  return total;
}

}  // namespace korvel::testing
