// Measures answered from the layer's kept state.
#include "kernel/measure/kept_measures.h"

#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/measure/face_shares.h"
#include "kernel/runtime/kernel_state.h"

namespace korvel::kernel {

ShapeMeasures kept_measures(const TopoDS_Shape& shape) {
  return kernel_state().body_measures.get(shape, [&] { return measure_shape(shape); });
}

// Works on a copy of the kept shares, so their lock is not held while each face is integrated
// again.
bool face_shares_kept_hold() {
  const std::vector<std::pair<TopoDS_Shape, FaceShare>> all = kernel_state().face_shares.all();
  for (const auto& [face, share] : all) {
    const FaceShare again = face_share(TopoDS::Face(face));
    // Compares bits, since == would take 0.0 and -0.0 as equal and a NaN as unequal to itself.
    if (again.follows != share.follows || std::memcmp(&again.volume, &share.volume, sizeof(double)) != 0 ||
        std::memcmp(&again.area, &share.area, sizeof(double)) != 0)
      return false;
  }
  return true;
}

SolidEstimate estimate_solid(const TopoDS_Shape& solid) {
  SolidEstimate out;
  // Infinite until the end, so an early return leaves a volume that tells nothing.
  out.margin = std::numeric_limits<double>::infinity();
  for (TopExp_Explorer ex(solid, TopAbs_SHELL); ex.More(); ex.Next())
    if (!BRep_Tool::IsClosed(ex.Current())) return out;
  double volume = 0, area = 0;
  FaceShares& shares = kernel_state().face_shares;
  for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    const FaceShare share = shares.get(face, [&] { return face_share(face); });
    if (!share.follows) return out;
    volume += share.volume;
    area += share.area;
  }
  // measure_shape's reference point, and how far the vertices lie from it.
  gp_XYZ sum;
  // Counts visits, not distinct vertices: a box's corner is met six times, by two edges on each of
  // three faces. measure_shape weights its mean the same way, so the two walks must stay alike.
  int count = 0;
  for (TopExp_Explorer ex(solid, TopAbs_VERTEX); ex.More(); ex.Next(), ++count)
    sum += BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ();
  const gp_XYZ ref = count > 0 ? sum / count : gp_XYZ();
  // Starts from the area's root, so that few or bunched vertices cannot make a large solid's reach
  // small.
  double reach = std::sqrt(std::abs(area));
  for (TopExp_Explorer ex(solid, TopAbs_VERTEX); ex.More(); ex.Next())
    reach = std::max(reach, (BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ() - ref).Modulus());
  constexpr double kShareOfArea = 1e-3;
  out.volume = volume;
  out.area = area;
  // A unit cube with a corner at the origin: 0.001 * (0.866 + 2.449) * 6, about 0.02.
  out.margin = kShareOfArea * (ref.Modulus() + reach) * std::abs(area);
  // A NaN fails isfinite too, and a non-finite area shows in the margin.
  if (!std::isfinite(out.volume) || !std::isfinite(out.margin)) out.margin = std::numeric_limits<double>::infinity();
  return out;
}

}  // namespace korvel::kernel
