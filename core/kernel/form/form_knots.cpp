// Knot removal on a band of spans round each knot.
#include "kernel/form/form_knots.h"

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
// The lines live in one pool and are listed by their start, so lowering a knot rewrites the band's lines in
// place and drops a few entries of the list instead of moving every pole after it.
struct Lines {
  int across = 0;
  std::vector<gp_Pnt> pool;
  std::vector<std::size_t> start;
  std::size_t size() const { return start.size(); }
  const gp_Pnt& at(std::size_t line, int j) const { return pool[start[line] + static_cast<std::size_t>(j)]; }
  // A new line at the end of the pool; its place in the list is the caller's.
  std::size_t add_line() {
    const std::size_t at = pool.size();
    pool.resize(at + static_cast<std::size_t>(across));
    return at;
  }
};

// Lowers each inner knot of one direction, last first. `lines` and `mults` change in place.
void smooth_direction(bool u_direction, Lines& lines, const std::vector<double>& knots, std::vector<int>& mults,
                      double tolerance) {
  const int nk = static_cast<int>(knots.size());
  const int across = lines.across;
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
        const gp_Pnt& p = lines.at(static_cast<std::size_t>(first + i), j);
        if (u_direction)
          poles.SetValue(i + 1, j + 1, p);
        else
          poles.SetValue(j + 1, i + 1, p);
      }
    const int mult = mults[static_cast<std::size_t>(k)];
    for (int target = 1; target < mult; ++target) {
      const int kept = count - (mult - target);
      TColgp_Array2OfPnt new_poles = band_poles(kept);
      TColStd_Array1OfReal new_knots(1, n);
      TColStd_Array1OfInteger new_mults(1, n);
      if (!BSplSLib::RemoveKnot(u_direction, k - lo + 1, target, kDegree, Standard_False, poles, BSplSLib::NoWeights(),
                                band_knots, band_mults, new_poles, BSplSLib::NoWeights(), new_knots, new_mults,
                                tolerance))
        continue;
      // The band's first lines take the new poles in their own storage (the old ones were copied out
      // above); the lines left over leave the list.
      for (int i = 0; i < kept; ++i) {
        const std::size_t at = lines.start[static_cast<std::size_t>(first + i)];
        for (int j = 0; j < across; ++j)
          lines.pool[at + static_cast<std::size_t>(j)] =
              u_direction ? new_poles(i + 1, j + 1) : new_poles(j + 1, i + 1);
      }
      const auto gone = lines.start.begin() + first + kept;
      lines.start.erase(gone, gone + (count - kept));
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

// `pole(i, j)` reads the Bezier pole i along u, j along v.
template <class PoleAt>
CubicGrid smooth_grid(const PoleAt& pole, int u, int v, double tolerance) {
  const std::vector<double> uknots = bezier_knots(u), vknots = bezier_knots(v);
  std::vector<int> umults = bezier_mults(u), vmults = bezier_mults(v);
  const int nu = 3 * u + 1, nv = 3 * v + 1;
  Lines rows{nv, {}, {}};
  rows.pool.reserve(static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv));
  for (int i = 0; i < nu; ++i) {
    const std::size_t at = rows.add_line();
    for (int j = 0; j < nv; ++j) rows.pool[at + static_cast<std::size_t>(j)] = pole(i, j);
    rows.start.push_back(at);
  }
  smooth_direction(true, rows, uknots, umults, tolerance);
  Lines columns{static_cast<int>(rows.size()), {}, {}};
  columns.pool.reserve(static_cast<std::size_t>(nv) * rows.size());
  for (int j = 0; j < nv; ++j) {
    const std::size_t at = columns.add_line();
    for (std::size_t i = 0; i < rows.size(); ++i) columns.pool[at + i] = rows.at(i, j);
    columns.start.push_back(at);
  }
  smooth_direction(false, columns, vknots, vmults, tolerance);

  CubicGrid out{TColgp_Array2OfPnt(1, static_cast<int>(rows.size()), 1, static_cast<int>(columns.size())),
                TColStd_Array1OfReal(1, u + 1), TColStd_Array1OfReal(1, v + 1), TColStd_Array1OfInteger(1, u + 1),
                TColStd_Array1OfInteger(1, v + 1)};
  for (std::size_t j = 0; j < columns.size(); ++j)
    for (std::size_t i = 0; i < rows.size(); ++i)
      out.poles.SetValue(static_cast<int>(i) + 1, static_cast<int>(j) + 1, columns.at(j, static_cast<int>(i)));
  for (int k = 0; k <= u; ++k) out.uknots.SetValue(k + 1, uknots[static_cast<std::size_t>(k)]);
  for (int k = 0; k <= v; ++k) out.vknots.SetValue(k + 1, vknots[static_cast<std::size_t>(k)]);
  for (int k = 0; k <= u; ++k) out.umults.SetValue(k + 1, umults[static_cast<std::size_t>(k)]);
  for (int k = 0; k <= v; ++k) out.vmults.SetValue(k + 1, vmults[static_cast<std::size_t>(k)]);
  return out;
}

}  // namespace

CubicGrid smooth_form_grid(const TColgp_Array2OfPnt& bezier_poles, int u, int v, double tolerance) {
  return smooth_grid(
      [&](int i, int j) { return bezier_poles(bezier_poles.LowerRow() + i, bezier_poles.LowerCol() + j); }, u, v,
      tolerance);
}

CubicGrid smooth_form_grid(const double* bezier_poles, int u, int v, double tolerance) {
  const std::size_t columns = static_cast<std::size_t>(3 * v + 1);
  return smooth_grid(
      [&](int i, int j) {
        const double* p = bezier_poles + 3 * (static_cast<std::size_t>(i) * columns + static_cast<std::size_t>(j));
        return gp_Pnt(p[0], p[1], p[2]);
      },
      u, v, tolerance);
}

}  // namespace korvel::kernel
