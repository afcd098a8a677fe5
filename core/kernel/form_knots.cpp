// Knot removal on a band of spans round each knot.
#include "kernel/form_knots.h"

#include <BSplSLib.hxx>

#include <algorithm>
#include <numeric>
#include <vector>

namespace korvel::kernel {
namespace {

constexpr int kDegree = 3;
// Knots kept on each side of the knot being removed. Removal reads only the flat knots and poles near the
// knot (the next two knots at most, when those were lowered to multiplicity 1); the band reaches well past
// that, so its own clamped ends are never read.
constexpr int kBefore = 2, kAfter = 5;

// The poles as lines across the direction whose knots are removed: line i holds the poles of index i along it.
using Lines = std::vector<std::vector<gp_Pnt>>;

// Lowers each inner knot of one direction, last first. `lines` and `mults` change in place.
void smooth_direction(bool u_direction, Lines& lines, const std::vector<double>& knots, std::vector<int>& mults,
                      double tolerance) {
  const int nk = static_cast<int>(knots.size());
  const int across = lines.empty() ? 0 : static_cast<int>(lines.front().size());
  for (int k = nk - 2; k >= 1; --k) {
    // The band: from a knot before k, every one of which still has the degree's multiplicity (the
    // curve passes through its pole there), to a few knots after it; both ends clamped.
    const int lo = std::max(0, k - kBefore), hi = std::min(nk - 1, k + kAfter);
    const int n = hi - lo + 1;
    TColStd_Array1OfReal band_knots(1, n);
    TColStd_Array1OfInteger band_mults(1, n);
    int count = 0;
    for (int i = lo; i <= hi; ++i) {
      const int m = i == lo || i == hi ? kDegree + 1 : mults[static_cast<std::size_t>(i)];
      band_knots.SetValue(i - lo + 1, knots[static_cast<std::size_t>(i)]);
      band_mults.SetValue(i - lo + 1, m);
      count += m;
    }
    count -= kDegree + 1;
    // The pole the curve passes through at knot lo.
    const int first = std::accumulate(mults.begin(), mults.begin() + lo + 1, 0) - (kDegree + 1);
    auto band_poles = [&](int lines_count) {
      return u_direction ? TColgp_Array2OfPnt(1, lines_count, 1, across)
                         : TColgp_Array2OfPnt(1, across, 1, lines_count);
    };
    TColgp_Array2OfPnt poles = band_poles(count);
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < across; ++j) {
        const gp_Pnt& p = lines[static_cast<std::size_t>(first + i)][static_cast<std::size_t>(j)];
        if (u_direction)
          poles.SetValue(i + 1, j + 1, p);
        else
          poles.SetValue(j + 1, i + 1, p);
      }
    const int mult = mults[static_cast<std::size_t>(k)];
    for (int target = 1; target < mult; ++target) {
      TColgp_Array2OfPnt new_poles = band_poles(count - (mult - target));
      TColStd_Array1OfReal new_knots(1, n);
      TColStd_Array1OfInteger new_mults(1, n);
      if (!BSplSLib::RemoveKnot(u_direction, k - lo + 1, target, kDegree, Standard_False, poles, BSplSLib::NoWeights(),
                                band_knots, band_mults, new_poles, BSplSLib::NoWeights(), new_knots, new_mults,
                                tolerance))
        continue;
      Lines replaced(static_cast<std::size_t>(count - (mult - target)),
                     std::vector<gp_Pnt>(static_cast<std::size_t>(across)));
      for (std::size_t i = 0; i < replaced.size(); ++i)
        for (int j = 0; j < across; ++j)
          replaced[i][static_cast<std::size_t>(j)] =
              u_direction ? new_poles(static_cast<int>(i) + 1, j + 1) : new_poles(j + 1, static_cast<int>(i) + 1);
      const auto at = lines.begin() + first;
      lines.erase(at, at + count);
      lines.insert(lines.begin() + first, std::make_move_iterator(replaced.begin()),
                   std::make_move_iterator(replaced.end()));
      mults[static_cast<std::size_t>(k)] = target;
      break;
    }
  }
}

std::vector<double> bezier_knots(int spans) {
  std::vector<double> knots(static_cast<std::size_t>(spans + 1));
  std::iota(knots.begin(), knots.end(), 0.0);
  return knots;
}

std::vector<int> bezier_mults(int spans) {
  std::vector<int> mults(static_cast<std::size_t>(spans + 1), kDegree);
  mults.front() = mults.back() = kDegree + 1;
  return mults;
}

}  // namespace

CubicGrid smooth_form_grid(const TColgp_Array2OfPnt& bezier_poles, int u, int v, double tolerance) {
  const std::vector<double> uknots = bezier_knots(u), vknots = bezier_knots(v);
  std::vector<int> umults = bezier_mults(u), vmults = bezier_mults(v);
  Lines rows(static_cast<std::size_t>(bezier_poles.ColLength()));
  for (int i = 0; i < bezier_poles.ColLength(); ++i) {
    rows[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(bezier_poles.RowLength()));
    for (int j = 0; j < bezier_poles.RowLength(); ++j)
      rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          bezier_poles(bezier_poles.LowerRow() + i, bezier_poles.LowerCol() + j);
  }
  smooth_direction(true, rows, uknots, umults, tolerance);
  Lines columns(static_cast<std::size_t>(bezier_poles.RowLength()), std::vector<gp_Pnt>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < columns.size(); ++j) columns[j][i] = rows[i][j];
  smooth_direction(false, columns, vknots, vmults, tolerance);

  CubicGrid out{TColgp_Array2OfPnt(1, static_cast<int>(rows.size()), 1, static_cast<int>(columns.size())),
                TColStd_Array1OfReal(1, u + 1), TColStd_Array1OfReal(1, v + 1), TColStd_Array1OfInteger(1, u + 1),
                TColStd_Array1OfInteger(1, v + 1)};
  for (std::size_t j = 0; j < columns.size(); ++j)
    for (std::size_t i = 0; i < rows.size(); ++i)
      out.poles.SetValue(static_cast<int>(i) + 1, static_cast<int>(j) + 1, columns[j][i]);
  for (int k = 0; k <= u; ++k) out.uknots.SetValue(k + 1, uknots[static_cast<std::size_t>(k)]);
  for (int k = 0; k <= v; ++k) out.vknots.SetValue(k + 1, vknots[static_cast<std::size_t>(k)]);
  for (int k = 0; k <= u; ++k) out.umults.SetValue(k + 1, umults[static_cast<std::size_t>(k)]);
  for (int k = 0; k <= v; ++k) out.vmults.SetValue(k + 1, vmults[static_cast<std::size_t>(k)]);
  return out;
}

}  // namespace korvel::kernel
