// Contour corners, loft rails as polylines and the stations at which a sheet loft is developed.
#include "rebuild/sheet_rails.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geom/placement.h"
#include "rebuild/selection.h"

namespace korvel {
namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = sub(a, b);
  return std::sqrt(dot(d, d));
}

// Keeps the number and order of the points, lifting them from the rail's plane into model space.
std::vector<Vec3> in_space(const LoftRail& rail) {
  std::vector<Vec3> out;
  out.reserve(rail.points.size());
  for (const Vec2& p : rail.points) out.push_back(plane_point(rail.plane, p[0], p[1]));
  return out;
}

// Second derivatives of the natural cubic spline through y over the knots t.
std::vector<double> spline_moments(const std::vector<double>& t, const std::vector<double>& y) {
  const size_t n = y.size();
  std::vector<double> m(n, 0.0);
  // The end moments of a natural spline are zero, so with fewer than three points there is nothing
  // to solve and the curve is straight.
  if (n < 3) return m;
  // Tridiagonal system for M_1 .. M_{n-2}: forward elimination, then back substitution.
  std::vector<double> diag(n, 0.0), rhs(n, 0.0), upper(n, 0.0);
  // Divides by the knot spacing, so the knots must strictly increase. For knots 0, 1, 2 and values
  // 0, 1, 0 the single row has diag 4 and rhs -12, giving a middle moment of -3.
  for (size_t j = 1; j + 1 < n; ++j) {
    const double h0 = t[j] - t[j - 1], h1 = t[j + 1] - t[j];
    diag[j] = 2 * (h0 + h1);
    upper[j] = h1;
    rhs[j] = 6 * ((y[j + 1] - y[j]) / h1 - (y[j] - y[j - 1]) / h0);
    if (j > 1) {
      const double factor = h0 / diag[j - 1];
      diag[j] -= factor * upper[j - 1];
      rhs[j] -= factor * rhs[j - 1];
    }
  }
  // Runs from the last unknown down, because each moment needs the one after it. The first step
  // reads m[n - 1], which is the zero end moment.
  for (size_t j = n - 2; j >= 1; --j) {
    m[j] = (rhs[j] - upper[j] * m[j + 1]) / diag[j];
    if (j == 1) break;
  }
  return m;
}

// The rail's 72 points at even levels from s0 to s1 along D, measured from o.
std::vector<Vec3> sample_rail(const std::vector<Vec3>& pts, const Vec3& o, const Vec3& d, double s0, double s1) {
  const auto level_of = [&](const Vec3& p) { return dot(sub(p, o), d); };
  std::vector<Vec3> out;
  out.reserve(72);
  for (int i = 0; i < 72; ++i) {
    // Dividing by 71 makes 72 levels that include both s0 and s1.
    const double level = s0 + i * (s1 - s0) / 71;
    // A rail that starts later than this level repeats its first point, so short rails still give
    // 72 points.
    if (level_of(pts.front()) >= level) {
      out.push_back(pts.front());
      continue;
    }
    bool found = false;
    for (size_t k = 0; k + 1 < pts.size() && !found; ++k) {
      const double a = level_of(pts[k]), b = level_of(pts[k + 1]);
      // Takes the first span whose far end reaches the level, so on a rail that doubles back the
      // earliest crossing counts.
      if (b < level) continue;
      // The share of the span below the level: from 2 to 4, level 3 gives 0.5. The lower bound
      // avoids dividing by zero on a span with almost no rise along d.
      const double f = (level - a) / std::max(b - a, 1e-12);
      out.push_back({pts[k][0] + f * (pts[k + 1][0] - pts[k][0]), pts[k][1] + f * (pts[k + 1][1] - pts[k][1]),
                     pts[k][2] + f * (pts[k + 1][2] - pts[k][2])});
      found = true;
    }
    // The rail ends before this level, so its last point is repeated.
    if (!found) out.push_back(pts.back());
  }
  return out;
}

}  // namespace

// Expects chained lines: after the first, a line's start is taken to be the previous end and is
// not read. Three lines give four corners, and an empty chain gives none.
Result<std::vector<Vec2>> check_contour_flange_profile(const std::vector<Seg>& chain) {
  std::vector<Vec2> out;
  for (const Seg& s : chain) {
    const auto* line = std::get_if<seg::Line>(&s);
    if (!line) return fail("contour flange profile must be straight lines (bends are added automatically)");
    if (out.empty()) out.push_back(line->a);
    out.push_back(line->b);
  }
  return out;
}

std::vector<Vec2> natural_spline_points(const std::vector<Vec2>& fit, int steps) {
  const size_t n = fit.size();
  if (n <= 2) return fit;
  std::vector<double> t(n, 0.0), xs(n), ys(n);
  for (size_t i = 0; i < n; ++i) {
    xs[i] = fit[i][0];
    ys[i] = fit[i][1];
    // Knots are spaced by chord length. The 1e-9 minimum keeps repeated fit points from producing
    // a zero spacing, which spline_moments would divide by.
    if (i) t[i] = t[i - 1] + std::max(std::hypot(fit[i][0] - fit[i - 1][0], fit[i][1] - fit[i - 1][1]), 1e-9);
  }
  const auto mx = spline_moments(t, xs), my = spline_moments(t, ys);
  std::vector<Vec2> out;
  for (size_t j = 0; j + 1 < n; ++j) {
    const double h = t[j + 1] - t[j];
    // Stops short of the span's end, which the next span supplies as its start; the last point is
    // added after the loop. Three fit points at 16 steps give 33 points.
    for (int k = 0; k < steps; ++k) {
      const double b = double(k) / steps, a = 1 - b;
      // Weights of the two end moments. Both vanish at k = 0, so the curve passes through the fit
      // points. Halfway along a unit span from 0 to 1 with moments 0 and -3, the result is 0.5 +
      // 0.1875 = 0.6875.
      const double c = ((a * a * a - a) * h * h) / 6, e = ((b * b * b - b) * h * h) / 6;
      out.push_back({a * xs[j] + b * xs[j + 1] + c * mx[j] + e * mx[j + 1],
                     a * ys[j] + b * ys[j + 1] + c * my[j] + e * my[j + 1]});
    }
  }
  out.push_back(fit.back());
  return out;
}

Result<LoftRail> eval_sheet_loft_profiles(const std::unordered_map<std::string, SketchEntry>& sketches,
                                          const PathRef& path) {
  const auto it = sketches.find(path.sketch);
  if (it == sketches.end()) return fail("profile sketch not found");
  auto segs = resolve_path(*it->second.geom, path.geom);
  if (!segs) return std::move(segs).take_error();
  LoftRail rail{it->second.plane, {}};
  // Neighbouring segments share an end, so a point within 1e-9 of the last one kept is dropped.
  // This avoids zero-length steps in the rail.
  const auto keep = [&](const Vec2& p) {
    if (rail.points.empty() || std::abs(p[0] - rail.points.back()[0]) + std::abs(p[1] - rail.points.back()[1]) > 1e-9)
      rail.points.push_back(p);
  };
  for (const Seg& s : *segs) {
    std::vector<Vec2> pts;
    if (const auto* line = std::get_if<seg::Line>(&s)) {
      for (int k = 0; k <= 8; ++k)
        pts.push_back(
            {line->a[0] + k / 8.0 * (line->b[0] - line->a[0]), line->a[1] + k / 8.0 * (line->b[1] - line->a[1])});
    } else if (const auto* arc = std::get_if<seg::Arc>(&s)) {
      pts = profile_to_sheet_input({s});
      // Adds the arc's exact end; keep drops it if the sampled points already finish there.
      pts.push_back(arc->b);
    } else if (const auto* spline = std::get_if<seg::Spline>(&s)) {
      pts = natural_spline_points(spline->pts, 16);
    } else if (const auto* bezier = std::get_if<seg::Bezier>(&s)) {
      pts = bezier_chain_points(bezier->poles, 16);
    } else {
      pts = profile_to_sheet_input({s});  // circles and ellipses
    }
    for (const Vec2& p : pts) keep(p);
  }
  return rail;
}

// Rails are compared with the first one, not with their neighbour. This belongs before loft_rows,
// which matches points by index and adds up the rails' spans, where opposite rails would cancel
// out.
void orient_rails(std::vector<LoftRail>& rails) {
  if (rails.empty() || rails.front().points.empty()) return;
  const LoftRail& first = rails.front();
  const Vec3 a0 = plane_point(first.plane, first.points.front()[0], first.points.front()[1]);
  const Vec3 a1 = plane_point(first.plane, first.points.back()[0], first.points.back()[1]);
  for (size_t i = 1; i < rails.size(); ++i) {
    LoftRail& r = rails[i];
    if (r.points.empty()) continue;
    const Vec3 r0 = plane_point(r.plane, r.points.front()[0], r.points.front()[1]);
    const Vec3 r1 = plane_point(r.plane, r.points.back()[0], r.points.back()[1]);
    // Reverses a rail when pairing its ends crosswise is shorter. For parallel rails of length 10
    // set 1 apart and drawn in opposite directions, the sums are about 20.1 as drawn and 2
    // crosswise. A tie leaves the rail alone.
    if (distance(a0, r0) + distance(a1, r1) > distance(a0, r1) + distance(a1, r0))
      std::reverse(r.points.begin(), r.points.end());
  }
}

Result<std::vector<std::vector<Vec3>>> loft_rows(const std::vector<LoftRail>& rails) {
  std::vector<std::vector<Vec3>> rows;
  // Two rails are sampled independently, each along its own length. More than two are sampled at
  // common levels along a shared direction, so equal indices lie level with each other except
  // where a rail is clamped at its ends.
  if (rails.size() == 2) {
    for (const LoftRail& rail : rails) {
      auto row = resample_polyline(in_space(rail), 72);
      if (!row) return std::move(row).take_error();
      rows.push_back(std::move(*row));
    }
    return rows;
  }
  std::vector<std::vector<Vec3>> dense;
  Vec3 d{0, 0, 0};
  for (const LoftRail& rail : rails) {
    auto row = resample_polyline(in_space(rail), 400);
    if (!row) return std::move(row).take_error();
    const Vec3 span = sub(row->back(), row->front());
    // Sums the start-to-end vectors, so longer rails weigh more in the common direction.
    for (int i = 0; i < 3; ++i) d[i] += span[i];
    dense.push_back(std::move(*row));
  }
  d = normalized(d);
  const Vec3 o = dense.front().front();
  // The infinities let the first rail set both limits; the range then grows to the lowest start
  // and the highest end.
  double s0 = std::numeric_limits<double>::infinity(), s1 = -std::numeric_limits<double>::infinity();
  for (const auto& row : dense) {
    s0 = std::min(s0, dot(sub(row.front(), o), d));
    s1 = std::max(s1, dot(sub(row.back(), o), d));
  }
  for (const auto& row : dense) rows.push_back(sample_rail(row, o, d, s0, s1));
  return rows;
}

// Needs rows as loft_rows makes them, since index 36, about midway through 72 points, is read
// unchecked. Two rails give the midpoint between them; otherwise the middle rail's own point is
// used, row 1 of three or row 2 of four.
Vec3 loft_reference_point(const std::vector<std::vector<Vec3>>& rows) {
  if (rows.size() == 2) {
    const Vec3 &a = rows[0][36], &b = rows[1][36];
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
  }
  return rows[rows.size() / 2][36];
}

}  // namespace korvel
