// The sketch curve under each side of a region, and the names the sides take from it.
#include "rebuild/sketch_sides.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "kernel/naming/names.h"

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

// Angle of q about c, counter-clockwise from the angle `from`, in [0, 2π).
double angle_from(const Vec2& q, const Vec2& c, double from) {
  const double two_pi = 2 * std::numbers::pi;
  return std::fmod(std::atan2(q[1] - c[1], q[0] - c[0]) - from + 2 * two_pi, two_pi);
}

// How far along the polyline through `pts` the point nearest p lies.
double along_polyline(const Vec2& p, const std::vector<Vec2>& pts) {
  double best = std::numeric_limits<double>::infinity(), at = 0, run = 0;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const double dx = pts[i + 1][0] - pts[i][0], dy = pts[i + 1][1] - pts[i][1], len = std::hypot(dx, dy);
    const double t =
        len > 0 ? std::clamp(((p[0] - pts[i][0]) * dx + (p[1] - pts[i][1]) * dy) / (len * len), 0.0, 1.0) : 0.0;
    const double d = std::hypot(pts[i][0] + t * dx - p[0], pts[i][1] + t * dy - p[1]);
    if (d < best) {
      best = d;
      at = run + t * len;
    }
    run += len;
  }
  return at;
}

}  // namespace

namespace {

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

double length(const Vec2& a, const Vec2& b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// Where p (on or beside the sketch curve g) lies on it: a line's length from a, an arc's angle in degrees
// counter-clockwise from its start, a circle's from its +x side, an ellipse's from its major axis, a spline's
// length along its points.
double place_on(const Vec2& p, const Geom& g) {
  if (g.k == "line" && g.a && g.b) {
    const double len = length(*g.a, *g.b);
    return len > 0 ? ((p[0] - (*g.a)[0]) * ((*g.b)[0] - (*g.a)[0]) + (p[1] - (*g.a)[1]) * ((*g.b)[1] - (*g.a)[1])) / len
                   : 0;
  }
  if (g.k == "arc" && g.a && g.c)
    return degrees(angle_from(p, *g.c, std::atan2((*g.a)[1] - (*g.c)[1], (*g.a)[0] - (*g.c)[0])));
  if (g.k == "circle" && g.c) return degrees(angle_from(p, *g.c, 0));
  if (g.k == "ellipse" && g.c) return degrees(angle_from(p, *g.c, g.rot.value_or(0)));
  if (g.k == "spline") {
    const auto& pts = g.pts ? g.pts : g.poles;
    if (pts) return along_polyline(p, *pts);
  }
  return 0;
}

// How far the open curve g runs from its start, in place_on's measure.
double extent(const Geom& g) {
  if (g.k == "line" && g.a && g.b) return length(*g.a, *g.b);
  if (g.k == "arc" && g.a && g.b && g.c) return place_on(*g.b, g);
  return 0;
}

bool closed(const Geom& g) { return g.k == "circle" || g.k == "ellipse"; }

}  // namespace

OnCurve piece_on(const Geom& g, const Vec2& a, const Vec2& b, const Vec2& middle) {
  double from = place_on(a, g), to = place_on(b, g);
  if (closed(g)) {
    // Which way round: the piece runs counter-clockwise from `from` through the middle to `to`.
    const auto ccw = [](double x, double y) { return std::fmod(y - x + 720.0, 360.0); };
    if (ccw(from, place_on(middle, g)) > ccw(from, to)) std::swap(from, to);
    return {g.id, from, to, false};
  }
  if (from > to) std::swap(from, to);
  const bool whole = std::abs(from) <= kOnCurve && std::abs(to - extent(g)) <= kOnCurve;
  return {g.id, from, to, whole};
}

OnCurve segment_on(const Geom& g, const SegDef& s) {
  if ((s.k == "line" || s.k == "arc") && s.a && s.b) {
    const Vec2 middle = s.k == "arc" && s.m ? *s.m : Vec2{((*s.a)[0] + (*s.b)[0]) / 2, ((*s.a)[1] + (*s.b)[1]) / 2};
    return piece_on(g, *s.a, *s.b, middle);
  }
  // A whole closed curve or a spline, which never come in pieces.
  return {g.id, 0, 0, true};
}

std::vector<std::string> curve_piece_names(const std::vector<std::optional<OnCurve>>& pieces) {
  std::vector<std::string> out(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i]) continue;
    const OnCurve& p = *pieces[i];
    out[i] = p.whole ? name_of::curve(p.id) : name_of::curve_piece(p.id, p.from, p.to);
  }
  return out;
}

bool points_meet(const Vec2& p, const Vec2& q) { return std::abs(p[0] - q[0]) < 1e-6 && std::abs(p[1] - q[1]) < 1e-6; }

const Geom* curve_under(const std::vector<Geom>& geom, const SegDef& segment) {
  const auto g = std::find_if(geom.begin(), geom.end(), [&](const Geom& curve) { return lies_on(segment, curve); });
  return g == geom.end() ? nullptr : &*g;
}

namespace {

// A region's label in the names of its face and of its sides on no curve: the names of its outer loop's sides when
// each lies on a curve (no other region has the same outer loop, and no edit elsewhere in the sketch renumbers
// them), else its place in the sketch's list of regions.
std::string region_label(const std::vector<std::vector<SegDef>>& loops, const std::vector<std::string>& side_names,
                         Index region) {
  const std::size_t outer = loops.empty() ? 0 : loops.front().size();
  if (outer == 0 || side_names.size() < outer ||
      std::any_of(side_names.begin(), side_names.begin() + static_cast<std::ptrdiff_t>(outer),
                  [](const std::string& n) { return n.empty(); }))
    return name_of::region(static_cast<std::size_t>(region));
  return name_of::region_of_curves({side_names.begin(), side_names.begin() + static_cast<std::ptrdiff_t>(outer)});
}

}  // namespace

// The names of a region's sides, loop by loop: each after the sketch curve it lies on, a piece of it by where it lies
// on the curve, so a side keeps its name when curves are added, taken away or moved elsewhere on its curve, when
// the region's loop starts at another segment (a curve deleted and drawn again) and when the regions are numbered
// anew; a segment on no curve after its region, loop and place.
RegionSides region_sides(const SketchEntry& sketch, Index region) {
  if (region >= sketch.regions->size()) return {{}, name_of::region(static_cast<std::size_t>(region))};
  const auto& loops = (*sketch.regions)[static_cast<size_t>(region)].loops;
  std::vector<std::optional<OnCurve>> pieces;
  for (const auto& loop : loops) {
    for (const SegDef& s : loop) {
      const Geom* g = curve_under(*sketch.geom, s);
      pieces.push_back(g ? std::optional(segment_on(*g, s)) : std::nullopt);
    }
  }
  RegionSides out{curve_piece_names(pieces), {}};
  out.label = region_label(loops, out.names, region);
  std::size_t at = 0;
  for (std::size_t l = 0; l < loops.size(); ++l)
    for (std::size_t k = 0; k < loops[l].size(); ++k, ++at)
      if (!pieces[at]) out.names[at] = name_of::loop_segment(out.label, l, k);
  return out;
}

}  // namespace korvel
