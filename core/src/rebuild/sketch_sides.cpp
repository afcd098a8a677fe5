// The sketch curve under each side of a region, and the names the sides take from it.
#include "rebuild/sketch_sides.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "kernel/names.h"

namespace korvel {
namespace {

// How far a region's segment may lie from the sketch curve it was cut from: the regions are computed from the
// solved curves, so only rounding parts them.
constexpr double kOnCurve = 1e-6;

bool on_line(const Vec2& p, const Vec2& a, const Vec2& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
  if (len <= kOnCurve) return points_meet(p, a);
  const double along = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len;
  const double off = std::abs((p[0] - a[0]) * dy - (p[1] - a[1]) * dx) / len;
  return off <= kOnCurve && along >= -kOnCurve && along <= len + kOnCurve;
}

// The centre of the circle through three points; none when they lie on a line.
std::optional<Vec2> circle_centre(const Vec2& a, const Vec2& b, const Vec2& c) {
  const double d = 2 * (a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]));
  if (std::abs(d) < 1e-12) return std::nullopt;
  const double a2 = a[0] * a[0] + a[1] * a[1], b2 = b[0] * b[0] + b[1] * b[1], c2 = c[0] * c[0] + c[1] * c[1];
  return Vec2{(a2 * (b[1] - c[1]) + b2 * (c[1] - a[1]) + c2 * (a[1] - b[1])) / d,
              (a2 * (c[0] - b[0]) + b2 * (a[0] - c[0]) + c2 * (b[0] - a[0])) / d};
}

// Whether p lies on the counter-clockwise arc from a to b about c (p on its circle).
bool within_arc(const Vec2& p, const Vec2& c, const Vec2& a, const Vec2& b) {
  const double two_pi = 2 * std::numbers::pi;
  const auto angle = [&](const Vec2& q) { return std::atan2(q[1] - c[1], q[0] - c[0]); };
  const double span = std::fmod(angle(b) - angle(a) + 2 * two_pi, two_pi);
  const double at = std::fmod(angle(p) - angle(a) + 2 * two_pi, two_pi);
  return at <= span + 1e-9 || at >= two_pi - 1e-9;
}

bool same_points(const std::optional<std::vector<Vec2>>& a, const std::optional<std::vector<Vec2>>& b) {
  if (!a || !b || a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i)
    if (!points_meet((*a)[i], (*b)[i])) return false;
  return true;
}

// Whether a region's segment is (a piece of) the sketch curve g: the regions are cut from the curves where
// they cross.
bool lies_on(const SegDef& s, const Geom& g) {
  if (g.construction) return false;
  if (s.k == "line")
    return g.k == "line" && s.a && s.b && g.a && g.b && on_line(*s.a, *g.a, *g.b) && on_line(*s.b, *g.a, *g.b);
  if (s.k == "arc" || s.k == "circle") {
    std::optional<Vec2> c;
    double r = 0;
    if (s.k == "arc" && s.a && s.b && s.m) {
      c = circle_centre(*s.a, *s.m, *s.b);
      if (c) r = std::hypot((*s.a)[0] - (*c)[0], (*s.a)[1] - (*c)[1]);
    } else if (s.k == "circle" && s.c && s.r) {
      c = s.c;
      r = *s.r;
    }
    if (!c) return false;
    if (g.k == "circle") return g.c && g.r && points_meet(*c, *g.c) && std::abs(r - *g.r) <= kOnCurve;
    if (g.k != "arc" || !g.a || !g.b || !g.c || !points_meet(*c, *g.c)) return false;
    if (std::abs(r - std::hypot((*g.a)[0] - (*g.c)[0], (*g.a)[1] - (*g.c)[1])) > kOnCurve) return false;
    return s.k == "arc" && within_arc(*s.m, *g.c, *g.a, *g.b);
  }
  if (s.k == "ellipse")
    return g.k == "ellipse" && s.c && g.c && points_meet(*s.c, *g.c) && s.r && g.r &&
           std::abs(*s.r - *g.r) <= kOnCurve && s.r2 && g.r2 && std::abs(*s.r2 - *g.r2) <= kOnCurve &&
           std::abs(s.rot.value_or(0) - g.rot.value_or(0)) <= 1e-9;
  if (s.k == "spline") return g.k == "spline" && (same_points(s.poles, g.poles) || same_points(s.pts, g.pts));
  return false;
}

}  // namespace

bool points_meet(const Vec2& p, const Vec2& q) { return std::abs(p[0] - q[0]) < 1e-6 && std::abs(p[1] - q[1]) < 1e-6; }

const Geom* curve_under(const std::vector<Geom>& geom, const SegDef& segment) {
  const auto g = std::find_if(geom.begin(), geom.end(), [&](const Geom& curve) { return lies_on(segment, curve); });
  return g == geom.end() ? nullptr : &*g;
}

// The names of a region's sides, loop by loop: each after the sketch curve it lies on (name_of::curve, with the
// curve's n-th further piece in the region told apart), so a side keeps its name when segments are added or taken
// away elsewhere in the sketch and when the regions are numbered anew; a segment on no curve after its region, loop
// and place.
std::vector<std::string> region_side_names(const SketchEntry& sketch, Index region) {
  std::vector<std::string> out;
  if (region >= sketch.regions->size()) return out;
  const auto& loops = (*sketch.regions)[static_cast<size_t>(region)].loops;
  std::map<std::string, std::size_t> pieces;
  const std::string label = name_of::region(static_cast<std::size_t>(region));
  for (std::size_t l = 0; l < loops.size(); ++l) {
    for (std::size_t k = 0; k < loops[l].size(); ++k) {
      const Geom* g = curve_under(*sketch.geom, loops[l][k]);
      if (g == nullptr) {
        out.push_back(name_of::loop_segment(label, l, k));
        continue;
      }
      out.push_back(name_of::curve(g->id, pieces[g->id]++));
    }
  }
  return out;
}

}  // namespace korvel
