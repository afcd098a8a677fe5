// A form body's volume and centre by Gauss quadrature over its bicubic spans, and its box by halving the spans.
#include "kernel/form/form_measures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kernel/runtime/parallel_blocks.h"

namespace korvel::kernel {
namespace {

using namespace form_grid;

// Six-point Gauss-Legendre rule on [0, 1]: exact for the polynomials of degree 11 the volume and moments are.
constexpr double kGaussX[6] = {0.033765242898423975, 0.16939530676686776, 0.38069040695840156,
                               0.61930959304159844,  0.83060469323313224, 0.96623475710157603};
constexpr double kGaussW[6] = {0.085662246189585173, 0.18038078652406930, 0.23395696728634552,
                               0.23395696728634552,  0.18038078652406930, 0.085662246189585173};

// The largest value of coordinate c over a span, to within `eps`: the poles bound the span, so a piece whose
// poles stay below the best point found adds nothing, and the others are halved until they do.
void span_max(const Span& s, int c, double eps, int depth, double& best) {
  double poles = -std::numeric_limits<double>::infinity();
  for (const gp_XYZ& p : s) poles = std::max(poles, p.Coord(c));
  for (int k : {0, 3, 12, 15}) best = std::max(best, s[static_cast<std::size_t>(k)].Coord(c));
  if (poles <= best + eps) return;
  if (depth == 0) {
    best = std::max(best, poles);  // an outer bound, never an inner one
    return;
  }
  // Halve in u and v by de Casteljau.
  auto halve = [](const gp_XYZ* q, std::array<gp_XYZ, 7>& out) {
    const gp_XYZ a = (q[0] + q[1]) / 2, b = (q[1] + q[2]) / 2, d = (q[2] + q[3]) / 2;
    const gp_XYZ ab = (a + b) / 2, bd = (b + d) / 2, m = (ab + bd) / 2;
    out = {q[0], a, ab, m, bd, d, q[3]};
  };
  std::array<std::array<gp_XYZ, 7>, 4> rows;  // per j, the u halves
  for (int j = 0; j < 4; ++j) {
    const gp_XYZ q[4] = {s[static_cast<std::size_t>(j)], s[static_cast<std::size_t>(4 + j)],
                         s[static_cast<std::size_t>(8 + j)], s[static_cast<std::size_t>(12 + j)]};
    halve(q, rows[static_cast<std::size_t>(j)]);
  }
  std::array<std::array<gp_XYZ, 7>, 7> all;  // [i][j]
  for (int i = 0; i < 7; ++i) {
    const gp_XYZ q[4] = {rows[0][static_cast<std::size_t>(i)], rows[1][static_cast<std::size_t>(i)],
                         rows[2][static_cast<std::size_t>(i)], rows[3][static_cast<std::size_t>(i)]};
    halve(q, all[static_cast<std::size_t>(i)]);
  }
  for (int hi = 0; hi < 2; ++hi)
    for (int hj = 0; hj < 2; ++hj) {
      Span part;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          part[static_cast<std::size_t>(4 * i + j)] =
              all[static_cast<std::size_t>(3 * hi + i)][static_cast<std::size_t>(3 * hj + j)];
      span_max(part, c, eps, depth - 1, best);
    }
}

}  // namespace

using namespace form_grid;

std::array<double, 5> form_measures(const std::vector<Grid>& grids, const gp_XYZ& apex, FormThreads threads) {
  Basis b[6];
  for (int k = 0; k < 6; ++k) b[k] = basis(kGaussX[k]);
  struct Term {
    double cone;
    gp_XYZ moment;
    double area;
  };
  // Every grid's rows of spans in order, with their first terms.
  std::vector<std::pair<std::size_t, int>> rows;
  std::vector<std::size_t> first{0};
  for (std::size_t g = 0; g < grids.size(); ++g)
    for (int i = 0; i < grids[g].u; ++i) {
      rows.emplace_back(g, i);
      first.push_back(first.back() + 36 * static_cast<std::size_t>(grids[g].v));
    }
  // A batch holds rows up to this many terms, so their room stays some ten megabytes and is used again.
  constexpr std::size_t kBatchTerms = std::size_t{1} << 18;
  std::vector<Term> terms;
  double volume = 0, area = 0;
  gp_XYZ moment(0, 0, 0);
  for (std::size_t from = 0, to = 0; from < rows.size(); from = to) {
    while (to < rows.size() && (to == from || first[to + 1] - first[from] <= kBatchTerms)) ++to;
    terms.resize(first[to] - first[from]);
    for_each_index(
        to - from, threads == FormThreads::one,
        [&](std::size_t k) {
          const auto [g, i] = rows[from + k];
          const Grid& grid = grids[g];
          const double sign = grid.reversed ? -1 : 1;
          Term* term = terms.data() + (first[from + k] - first[from]);
          for (int j = 0; j < grid.v; ++j) {
            const Span s = grid.span(i, j);
            for (int x = 0; x < 6; ++x)
              for (int y = 0; y < 6; ++y) {
                const Point p = evaluate(s, b[x], b[y]);
                const gp_XYZ n = p.du.Crossed(p.dv);
                const double w = kGaussW[x] * kGaussW[y];
                const gp_XYZ r = p.p - apex;
                const double cone = sign * w * r.Dot(n) / 3;
                *term++ = {cone, (apex + 0.75 * r) * cone, w * n.Modulus()};
              }
          }
        },
        16);
    for (const Term& t : terms) {
      volume += t.cone;
      moment += t.moment;
      area += t.area;
    }
  }
  const gp_XYZ centre = moment / volume;
  return {volume, area, centre.X(), centre.Y(), centre.Z()};
}

std::array<double, 6> form_box(const std::vector<Grid>& grids) {
  const double inf = std::numeric_limits<double>::infinity();
  std::array<double, 6> box = {inf, inf, inf, -inf, -inf, -inf};
  double size2 = 0;
  {
    std::array<double, 6> poles = box;
    for (const Grid& g : grids)
      for (std::size_t k = 0; k < g.pole_count(); ++k)
        for (std::size_t c = 0; c < 3; ++c) {
          poles[c] = std::min(poles[c], g.poles[3 * k + c]);
          poles[c + 3] = std::max(poles[c + 3], g.poles[3 * k + c]);
        }
    for (int c = 0; c < 3; ++c)
      size2 += std::pow(poles[static_cast<std::size_t>(c + 3)] - poles[static_cast<std::size_t>(c)], 2);
  }
  const double eps = 1e-8 * std::max(1.0, std::sqrt(size2));
  // Span corners first, so most spans are dismissed by their poles alone.
  for (const Grid& g : grids)
    for (int a = 0; a <= 3 * g.u; a += 3)
      for (int b = 0; b <= 3 * g.v; b += 3)
        for (int c = 0; c < 3; ++c) {
          box[static_cast<std::size_t>(c)] = std::min(box[static_cast<std::size_t>(c)], g.pole(a, b).Coord(c + 1));
          box[static_cast<std::size_t>(c + 3)] =
              std::max(box[static_cast<std::size_t>(c + 3)], g.pole(a, b).Coord(c + 1));
        }
  for (const Grid& g : grids)
    for (int i = 0; i < g.u; ++i)
      for (int j = 0; j < g.v; ++j) {
        Span s = g.span(i, j);
        for (int c = 1; c <= 3; ++c) {
          span_max(s, c, eps, 40, box[static_cast<std::size_t>(c + 2)]);
          Span neg = s;
          for (gp_XYZ& p : neg) p.SetCoord(c, -p.Coord(c));
          double low = -box[static_cast<std::size_t>(c - 1)];
          span_max(neg, c, eps, 40, low);
          box[static_cast<std::size_t>(c - 1)] = -low;
        }
      }
  return box;
}

}  // namespace korvel::kernel
