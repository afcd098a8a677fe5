// The sheet loft's strip unfolding and the sheet cut's placement of cut loops on face pieces.
#include <algorithm>
#include <cmath>

#include "geom/plane.h"
#include "geom/segment_map.h"
#include "sheet/sheet.h"

namespace korvel {
namespace {

double distance3(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// Where a point lies in the plane given its model-space distances a and b to the base's two points:
// along the base by x, off it by ±y (the plus side on the base's right).
struct Triangulated {
  Vec2 plus, minus;
};
std::optional<Triangulated> triangulate(const Vec2& from, const Vec2& to, double a, double b) {
  const double l = std::hypot(to[0] - from[0], to[1] - from[1]);
  if (l < 1e-9) return std::nullopt;
  const Vec2 e{(to[0] - from[0]) / l, (to[1] - from[1]) / l};
  const double x = (l * l + a * a - b * b) / (2 * l);
  const double y = std::sqrt(std::max(a * a - x * x, 0.0));
  const Vec2 along{from[0] + x * e[0], from[1] + x * e[1]};
  return Triangulated{{along[0] + y * e[1], along[1] - y * e[0]}, {along[0] - y * e[1], along[1] + y * e[0]}};
}

// Q from the base A → B: the triangle's third point on the base's right.
Vec2 place_point(const Vec2& a, const Vec2& b, const Vec3& q, const Vec3& qa, const Vec3& qb) {
  const auto t = triangulate(a, b, distance3(q, qa), distance3(q, qb));
  return t ? t->plus : a;
}

// Develops row r from the developed adjacent row `a`, on the far side from the developed row `b`.
void place_row_points(const std::vector<std::vector<Vec3>>& rows, std::vector<std::vector<Vec2>>& flat, size_t r,
                      size_t a, size_t b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const size_t j = i + 1 < n ? i + 1 : i - 1;
    const auto t =
        triangulate(flat[a][i], flat[a][j], distance3(rows[r][i], rows[a][i]), distance3(rows[r][i], rows[a][j]));
    if (!t) {
      flat[r][i] = flat[a][i];
      continue;
    }
    const Vec2& far = flat[b][i];
    const double dp = std::hypot(t->plus[0] - far[0], t->plus[1] - far[1]);
    const double dm = std::hypot(t->minus[0] - far[0], t->minus[1] - far[1]);
    flat[r][i] = dp > dm ? t->plus : t->minus;
  }
}

bool close_points(const Vec2& a, const Vec2& b) { return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) < 1e-6; }

// Even-odd rule over the polygon's edges, the closing edge included.
bool inside_polygon(const std::vector<Vec2>& poly, const Vec2& p) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vec2 &a = poly[i], &b = poly[j];
    if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
  }
  return inside;
}

}  // namespace

std::vector<Vec2> develop_sheet_rows(const std::vector<std::vector<Vec3>>& rows) {
  const size_t c = rows.size();
  if (c < 2) return {};
  size_t n = rows.front().size();
  for (const auto& r : rows) n = std::min(n, r.size());
  if (n <= 1) return {};

  std::vector<std::vector<Vec2>> flat(c, std::vector<Vec2>(n, Vec2{0, 0}));
  const size_t k = (c - 1) / 2;
  flat[k + 1][0] = {distance3(rows[k][0], rows[k + 1][0]), 0};
  for (size_t m = 0; m + 1 < n; ++m) {
    flat[k][m + 1] = place_point(flat[k][m], flat[k + 1][m], rows[k][m + 1], rows[k][m], rows[k + 1][m]);
    flat[k + 1][m + 1] =
        place_point(flat[k][m + 1], flat[k + 1][m], rows[k + 1][m + 1], rows[k][m + 1], rows[k + 1][m]);
  }
  for (size_t m = k + 2; m < c; ++m) place_row_points(rows, flat, m, m - 1, m - 2, n);
  for (size_t m = k; m-- > 0;) place_row_points(rows, flat, m, m + 1, m + 2, n);

  // The middle row along +x.
  const double phi = std::atan2(flat[k][n - 1][1] - flat[k][0][1], flat[k][n - 1][0] - flat[k][0][0]);
  const double cs = std::cos(phi), sn = std::sin(phi);
  for (auto& row : flat)
    for (auto& p : row) p = {p[0] * cs + p[1] * sn, -p[0] * sn + p[1] * cs};

  std::vector<Vec2> ring(flat[0].begin(), flat[0].end());
  for (size_t r = 1; r + 1 < c; ++r) ring.push_back(flat[r].back());
  ring.insert(ring.end(), flat[c - 1].rbegin(), flat[c - 1].rend());
  for (size_t r = c - 1; r-- > 1;) ring.push_back(flat[r].front());

  std::vector<Vec2> out;
  for (const Vec2& p : ring)
    if (out.empty() || !close_points(p, out.back())) out.push_back(p);
  if (out.size() > 1 && close_points(out.back(), out.front())) out.pop_back();
  return out;
}

Result<void> build_sheet_cut(SheetState& sheet, const PlaneDef& plane, const std::vector<std::vector<Seg>>& loops,
                             const std::vector<std::vector<std::string>>& sides) {
  const Vec3 cn = normalized(plane.normal);
  const Vec3 cx = normalized(plane.xDir);
  const Vec3 cy = cross(cn, cx);
  const double t = sheet.thickness;
  bool cut = false;
  for (FacePiece& piece : sheet.faces) {
    if (std::abs(dot(piece.normal, cn)) < 0.9999) continue;
    const Vec3 d{plane.origin[0] - piece.origin[0], plane.origin[1] - piece.origin[1],
                 plane.origin[2] - piece.origin[2]};
    const double v = dot(d, piece.normal);
    if (std::abs(v) > 1e-4 && std::abs(v + t) > 1e-4) continue;
    Frame2 frame;
    frame.o = {dot(d, piece.x_dir), dot(d, piece.y_dir)};
    frame.x = {dot(cx, piece.x_dir), dot(cx, piece.y_dir)};
    frame.y = {dot(cy, piece.x_dir), dot(cy, piece.y_dir)};
    const double angle = std::atan2(frame.x[1], frame.x[0]);
    for (std::size_t l = 0; l < loops.size(); ++l) {
      const auto& loop = loops[l];
      std::vector<Seg> mapped;
      mapped.reserve(loop.size());
      bool lands = false;
      for (const Seg& s : loop) {
        mapped.push_back(map_segment_in_frame(s, frame, angle));
        if (!lands && !piece.outline.empty())
          for (const Vec2& p : segment_points(mapped.back()))
            if (inside_polygon(piece.outline, p)) {
              lands = true;
              break;
            }
      }
      if (!lands) continue;
      // The hole's sides are named after the cut's loop, behind the names of the sides the piece has so far.
      if (l < sides.size() && sides[l].size() == mapped.size()) {
        std::size_t before = piece.outline.size();
        for (const auto& hole : piece.holes) before += hole.size();
        piece.sides.resize(before);
        piece.sides.insert(piece.sides.end(), sides[l].begin(), sides[l].end());
      }
      piece.holes.push_back(std::move(mapped));
      cut = true;
    }
  }
  if (!cut) return fail("cut sketch must lie on a face of the sheet");
  return {};
}

}  // namespace korvel
