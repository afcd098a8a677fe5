// Sketch selections: segments from solved curves and region loops, chaining, profiles, wires, axes and paths.
#include "rebuild/selection.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>

#include "kernel/naming/names.h"
#include "occt/refs.h"
#include "rebuild/sketch_sides.h"

namespace korvel {
namespace {

// Start and end: a line's or arc's a and b, a spline's first and last point, a closed curve's centre twice.
std::array<Vec2, 2> seg_ends(const Seg& s) {
  return std::visit(
      [](const auto& v) -> std::array<Vec2, 2> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, seg::Line> || std::is_same_v<T, seg::Arc>)
          return {v.a, v.b};
        else if constexpr (std::is_same_v<T, seg::Circle> || std::is_same_v<T, seg::Ellipse>)
          return {v.c, v.c};
        else {
          // What is left here is a spline or a Bezier chain. The lambda's return type is a
          // reference so the point list is read in place instead of copied. A Bezier's first and
          // last poles lie on the curve, so they serve as its ends just as a spline's outer points
          // do.
          const auto& p = [&]() -> const std::vector<Vec2>& {
            if constexpr (std::is_same_v<T, seg::Spline>)
              return v.pts;
            else
              return v.poles;
          }();
          // front() and back() on an empty vector are undefined, so an empty curve gets both ends
          // at the default Vec2.
          if (p.empty()) return {Vec2{}, Vec2{}};
          return {p.front(), p.back()};
        }
      },
      s);
}

Vec2 seg_start(const Seg& s) { return seg_ends(s)[0]; }
Vec2 seg_end(const Seg& s) { return seg_ends(s)[1]; }

// Closed curves have no ends to join at.
bool has_ends(const Seg& s) {
  // A spline that closes on itself still counts as having ends; the two just coincide.
  return !std::holds_alternative<seg::Circle>(s) && !std::holds_alternative<seg::Ellipse>(s);
}

// Swaps direction in place. An arc keeps its third point, which lies on the curve whichever way it
// runs. Circles and ellipses match no branch and stay as they are.
void reverse_segment(Seg& s) {
  std::visit(
      [](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, seg::Line> || std::is_same_v<T, seg::Arc>)
          std::swap(v.a, v.b);
        else if constexpr (std::is_same_v<T, seg::Spline>)
          std::reverse(v.pts.begin(), v.pts.end());
        else if constexpr (std::is_same_v<T, seg::Bezier>)
          std::reverse(v.poles.begin(), v.poles.end());
      },
      s);
}

// The point halfway round a counter-clockwise arc from a to b about c.
Vec2 arc_middle(const Vec2& c, const Vec2& a, const Vec2& b) {
  const double a1 = std::atan2(a[1] - c[1], a[0] - c[0]);
  double a2 = std::atan2(b[1] - c[1], b[0] - c[0]);
  // atan2 gives angles from -pi to pi, so an arc crossing the negative x axis would seem to run
  // backwards. With a at 170 and b at -170 degrees, a2 becomes 190 and the middle 180, not 0.
  // Equal angles count as a full turn.
  if (a1 >= a2) a2 += 2 * std::numbers::pi;
  const double mid = (a1 + a2) / 2;
  // The radius comes from a alone; b contributes just its angle.
  const double rho = std::hypot(a[0] - c[0], a[1] - c[1]);
  return {c[0] + rho * std::cos(mid), c[1] + rho * std::sin(mid)};
}

// Poles win over fit points when there are at least four, the number one cubic piece needs. With
// fewer, the fit points are used, and without those there is no segment.
std::optional<Seg> spline_segment(const std::optional<std::vector<Vec2>>& poles,
                                  const std::optional<std::vector<Vec2>>& pts) {
  if (poles && poles->size() >= 4) return seg::Bezier{*poles};
  if (pts) return seg::Spline{*pts};
  return std::nullopt;
}

// A solved curve as a Seg: nothing for kinds that are not curves, the kind's text when a value is missing.
Result<std::optional<Seg>> geom_segment(const Geom& g, bool ellipse_is_curve) {
  using Out = std::optional<Seg>;
  if (g.k == "line") {
    if (!g.a || !g.b) return fail("bad line");
    return Out(seg::Line{*g.a, *g.b});
  }
  if (g.k == "arc") {
    if (!g.a || !g.b || !g.c) return fail("bad arc");
    // The sketch arc is stored by centre and ends, while the segment wants a point on the curve,
    // so the middle is worked out by taking the arc counter-clockwise from a to b.
    return Out(seg::Arc{*g.a, *g.b, arc_middle(*g.c, *g.a, *g.b)});
  }
  if (g.k == "circle") {
    if (!g.c || !g.r) return fail("bad circle");
    return Out(seg::Circle{*g.c, *g.r});
  }
  // When ellipses are not wanted, the test fails before the values are looked at, so an ellipse
  // falls through to the empty result and is skipped, even an incomplete one.
  if (g.k == "ellipse" && ellipse_is_curve) {
    if (!g.c || !g.r || !g.r2) return fail("bad ellipse");
    return Out(seg::Ellipse{*g.c, *g.r, *g.r2, g.rot.value_or(0.0)});
  }
  if (g.k == "spline") {
    auto s = spline_segment(g.poles, g.pts);
    if (!s) return fail("bad spline");
    return s;
  }
  return Out();
}

// A curve's segment, with the id of the sketch geometry it came from.
struct CurveSeg {
  Seg seg;
  std::string id;
};
// These overloads let surface_groups and chain_curves work on bare segments and on segments
// carrying an id with the same code.
Seg& seg_of(Seg& s) { return s; }
Seg& seg_of(CurveSeg& c) { return c.seg; }
const Seg& seg_of(const Seg& s) { return s; }
const Seg& seg_of(const CurveSeg& c) { return c.seg; }

// Explicit ids may name construction geometry, since picked_geometry does not filter it; with no
// ids, construction geometry is left out. Points picked by id are dropped by geom_segment. The
// first curve with a missing value fails the whole call.
Result<std::vector<CurveSeg>> geometry_curves(const std::vector<Geom>& geom, const std::vector<std::string>& ids,
                                              bool ellipse_is_curve) {
  const auto picked = ids.empty() ? drawable_geometry(geom) : picked_geometry(geom, ids);
  std::vector<CurveSeg> out;
  for (const Geom* g : picked) {
    auto s = geom_segment(*g, ellipse_is_curve);
    if (!s) return std::move(s).take_error();
    // Two layers are unwrapped here: the Result was checked above, and the optional inside it is
    // empty for kinds that give no segment.
    if (*s) out.push_back({std::move(**s), g->id});
  }
  return out;
}

Result<std::vector<Seg>> geometry_segments(const std::vector<Geom>& geom, const std::vector<std::string>& ids,
                                           bool ellipse_is_curve) {
  auto curves = geometry_curves(geom, ids, ellipse_is_curve);
  if (!curves) return std::move(curves).take_error();
  std::vector<Seg> out;
  out.reserve(curves->size());
  for (auto& c : *curves) out.push_back(std::move(c.seg));
  return out;
}

// Groups of segments whose ends touch, each in list order, groups in order of their first segment.
template <class T>
std::vector<std::vector<T>> surface_groups(const std::vector<T>& segs) {
  // A union-find forest over segment indices: each segment starts as its own root, and touching
  // segments are merged. Contact is transitive, so two segments may share a group through a third
  // without meeting.
  std::vector<size_t> parent(segs.size());
  std::iota(parent.begin(), parent.end(), 0);
  // Walks up to the root and shortens the path on the way, pointing visited entries at their
  // grandparents.
  const auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (size_t i = 0; i < segs.size(); ++i) {
    // Circles and ellipses are never merged, so each ends up alone in its group. Without this test
    // their centre would be compared as if it were an end.
    if (!has_ends(seg_of(segs[i]))) continue;
    const auto ei = seg_ends(seg_of(segs[i]));
    for (size_t j = i + 1; j < segs.size(); ++j) {
      if (!has_ends(seg_of(segs[j]))) continue;
      const auto ej = seg_ends(seg_of(segs[j]));
      bool touch = false;
      // Both ends of one are tried against both ends of the other, as the curves may have been
      // drawn in opposite directions. Curves that merely cross between their ends do not touch.
      for (const auto& p : ei)
        for (const auto& q : ej) touch = touch || points_meet(p, q);
      if (touch) parent[find(i)] = find(j);
    }
  }
  std::vector<std::vector<T>> groups;
  // A group's root can be any of its members, so groups are numbered when first met in list order
  // rather than by root. If 0 touches 2 and 1 is alone, the root of 0 is 2, yet the result is {0,
  // 2}, {1}.
  std::vector<std::optional<size_t>> group_of_root(segs.size());
  for (size_t i = 0; i < segs.size(); ++i) {
    const size_t root = find(i);
    if (!group_of_root[root]) {
      group_of_root[root] = groups.size();
      groups.emplace_back();
    }
    groups[*group_of_root[root]].push_back(segs[i]);
  }
  return groups;
}

// The curves ordered end to end, each reversed where it runs against the chain.
template <class T>
Result<std::vector<T>> chain_curves(std::vector<T> segs) {
  // An empty list or a single curve needs no ordering, which also lets a lone circle through.
  if (segs.size() <= 1) return segs;
  // The head is the first curve whose start meets no other curve's end or start. If there is none,
  // as in a closed loop, the first in the list is used.
  size_t head = 0;
  for (size_t i = 0; i < segs.size(); ++i) {
    bool joined = false;
    for (size_t j = 0; j < segs.size() && !joined; ++j)
      joined = j != i && (points_meet(seg_start(seg_of(segs[i])), seg_start(seg_of(segs[j]))) ||
                          points_meet(seg_start(seg_of(segs[i])), seg_end(seg_of(segs[j]))));
    if (!joined) {
      head = i;
      break;
    }
  }
  std::vector<T> chain{std::move(segs[head])};
  // The moved-out head has to leave the list, or the search below would match against it.
  segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(head));
  bool head_reversed = false;
  // A pass either takes one curve out of the list, turns the head round once, or fails, so the
  // loop ends.
  while (!segs.empty()) {
    const Vec2 e = seg_end(seg_of(chain.back()));
    bool found = false;
    for (size_t i = 0; i < segs.size() && !found; ++i) {
      const bool at_start = points_meet(seg_start(seg_of(segs[i])), e);
      // A curve whose start meets the chain's end is taken as it is, and one that meets it with
      // its end is reversed first. Where several fit, the first in the list wins.
      if (!at_start && !points_meet(seg_end(seg_of(segs[i])), e)) continue;
      if (!at_start) reverse_segment(seg_of(segs[i]));
      chain.push_back(std::move(segs[i]));
      segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
    }
    if (found) continue;
    // The head may point away from the rest. Given (1,0)-(0,0) and (1,0)-(2,0), both starts are
    // joined, so the first becomes head and its end (0,0) meets nothing. Reversed, it ends at
    // (1,0) and the second follows. Once the chain has two curves the head is fixed, and the flag
    // keeps a lone head from being turned back and forth.
    if (chain.size() == 1 && !head_reversed) {
      reverse_segment(seg_of(chain.front()));
      head_reversed = true;
      continue;
    }
    // Curves are left over that the chain's end does not reach, because of a gap or a branch.
    return fail("path curves are not connected");
  }
  return chain;
}

// A region's loops as segments, each with the name of its side.
struct NamedLoops {
  std::vector<std::vector<Seg>> loops;
  std::vector<std::vector<std::string>> names;
  std::string label;  // the region's (region_sides)
};
// The region index is used unchecked, so callers compare it with the region count first. The two
// vectors in the result stay parallel: names[l][i] belongs to loops[l][i].
NamedLoops named_region_loops(const SketchEntry& sketch, Index region) {
  NamedLoops out;
  RegionSides region_named = region_sides(sketch, region);
  const std::vector<std::string>& sides = region_named.names;
  out.label = std::move(region_named.label);
  // Counts definitions across all the loops, because region_sides gives one flat list of names.
  // After an outer loop of four, the first definition of the next loop takes sides[4].
  std::size_t at = 0;
  for (const auto& loop : (*sketch.regions)[static_cast<size_t>(region)].loops) {
    // The loop gets its entry before any conversion, so one with nothing convertible remains as an
    // empty list and loop positions are kept.
    out.loops.emplace_back();
    out.names.emplace_back();
    for (const auto& d : loop) {
      if (auto s = segment_from_def(d)) {
        out.loops.back().push_back(std::move(*s));
        out.names.back().push_back(sides[at]);
      }
      // Advances for definitions that do not convert as well; otherwise the names after a skipped
      // one would shift to the wrong side.
      ++at;
    }
  }
  return out;
}

// Each loop of the regions as a wire whose edges are named as a solid profile of the region names them, so the
// surface swept from it has the sides the solid would have.
Result<std::vector<ShapeHandle>> region_wires(const SketchEntry& sketch, const std::vector<Index>& regions) {
  std::vector<ShapeHandle> wires;
  for (Index r : regions) {
    // Indices were stored when the sketch may have had more regions, so each is checked before
    // named_region_loops reads it. One bad index fails the call and the wires built so far are
    // dropped.
    if (r >= sketch.regions->size()) return fail("profile no longer exists in sketch");
    const NamedLoops named = named_region_loops(sketch, r);
    for (size_t l = 0; l < named.loops.size(); ++l) {
      auto w = profile_wire(plane_frame(sketch.plane), named.loops[l], named.names[l]);
      if (!w) return std::move(w).take_error();
      wires.push_back(std::move(*w));
    }
  }
  return wires;
}

// The picked curves (all drawable ones when none is picked), a wire per group of curves whose ends touch. Each
// edge is named "c" and the id of the sketch curve it came from, whatever its place in the chain.
Result<std::vector<ShapeHandle>> curve_wires(const SketchEntry& sketch, const std::vector<std::string>& ids) {
  auto curves = geometry_curves(*sketch.geom, ids, true);
  if (!curves) return std::move(curves).take_error();
  if (curves->empty()) return fail("no curves picked");
  std::vector<ShapeHandle> wires;
  // Grouping first means separate curves become separate wires instead of a chaining error. A
  // branch still fails: three lines meeting at one point form a single group, but a chain can take
  // just two of them.
  for (auto& group : surface_groups(*curves)) {
    auto chain = chain_curves(std::move(group));
    if (!chain) return std::move(chain).take_error();
    // Filled together after chaining, so that segs[i] and sides[i] describe the same curve in
    // chain order.
    std::vector<Seg> segs;
    std::vector<std::string> sides;
    for (auto& c : *chain) {
      segs.push_back(std::move(c.seg));
      sides.push_back(name_of::curve(c.id));
    }
    auto w = profile_wire(plane_frame(sketch.plane), segs, sides);
    if (!w) return std::move(w).take_error();
    wires.push_back(std::move(*w));
  }
  return wires;
}

std::vector<Index> all_regions(const SketchEntry& sketch) {
  std::vector<Index> out(sketch.regions->size());
  std::iota(out.begin(), out.end(), Index{0});
  return out;
}

constexpr const char* kPickCurves = "pick sketch curves - surfaces can use open curves";

}  // namespace

// Flattens the frame as origin, x direction and normal; the y direction is not passed on.
PlaneFrame plane_frame(const PlaneDef& p) {
  return {p.origin[0], p.origin[1], p.origin[2], p.xDir[0],  p.xDir[1],
          p.xDir[2],   p.normal[0], p.normal[1], p.normal[2]};
}

std::optional<Seg> segment_from_def(const SegDef& d) {
  if (d.k == "line" && d.a && d.b) return seg::Line{*d.a, *d.b};
  // Unlike a solved sketch arc, a loop's arc brings its own point on the curve, so nothing is
  // derived from a centre.
  if (d.k == "arc" && d.a && d.b && d.m) return seg::Arc{*d.a, *d.b, *d.m};
  if (d.k == "circle" && d.c && d.r) return seg::Circle{*d.c, *d.r};
  if (d.k == "ellipse" && d.c && d.r && d.r2) return seg::Ellipse{*d.c, *d.r, *d.r2, d.rot.value_or(0.0)};
  if (d.k == "spline") return spline_segment(d.poles, d.pts);
  return std::nullopt;
}

// Since unconvertible definitions are dropped, a position in the result need not match one in the
// loop. named_region_loops walks the definitions itself for that reason.
std::vector<Seg> loop_segments(const std::vector<SegDef>& loop) {
  std::vector<Seg> out;
  out.reserve(loop.size());
  for (const auto& d : loop)
    if (auto s = segment_from_def(d)) out.push_back(std::move(*s));
  return out;
}

std::vector<std::vector<Seg>> region_loop_segments(const Region& region) {
  std::vector<std::vector<Seg>> out;
  out.reserve(region.loops.size());
  for (const auto& loop : region.loops) out.push_back(loop_segments(loop));
  return out;
}

// The pointers refer into geom and are valid as long as that vector is neither changed nor
// destroyed.
std::vector<const Geom*> picked_geometry(const std::vector<Geom>& geom, const std::vector<std::string>& ids) {
  std::vector<const Geom*> out;
  for (const auto& id : ids) {
    const auto it = std::find_if(geom.begin(), geom.end(), [&](const Geom& g) { return g.id == id; });
    if (it != geom.end()) out.push_back(&*it);
  }
  return out;
}

std::vector<const Geom*> drawable_geometry(const std::vector<Geom>& geom) {
  std::vector<const Geom*> out;
  for (const auto& g : geom)
    if (!g.construction && g.k != "point") out.push_back(&g);
  return out;
}

Result<std::vector<Seg>> curve_segments(const std::vector<Geom>& geom, const std::vector<std::string>& ids) {
  auto segs = geometry_segments(geom, ids, true);
  // A conversion error skips this test and is returned unchanged below.
  if (segs && segs->empty()) return fail("no curves picked");
  return segs;
}

Result<std::vector<Seg>> chain_path_curves(std::vector<Seg> segs) { return chain_curves(std::move(segs)); }

Result<ShapeHandle> lookup_profile(const SketchEntry& sketch, Index region) {
  if (region >= sketch.regions->size()) return fail("profile no longer exists in sketch");
  // The region's own face is named after it; its sides after the sketch curves they lie on.
  const NamedLoops named = named_region_loops(sketch, region);
  // Built before the face and kept in scope until the function returns, so it spans the
  // profile_face call.
  const NamingPart part(named.label);
  // Loops stay nested while names become one flat list in the same order. A four-sided outline
  // with a round hole gives five names, the hole's last.
  std::vector<std::string> sides;
  for (const auto& loop : named.names) sides.insert(sides.end(), loop.begin(), loop.end());
  return profile_face(plane_frame(sketch.plane), named.loops, sides);
}

Result<std::vector<ShapeHandle>> check_closed_profiles(const SketchEntry& sketch, const std::vector<Index>& regions) {
  if (sketch.regions->empty()) return fail("sketch has no closed profiles");
  std::vector<ShapeHandle> faces;
  // With no regions given, the temporary list of all indices lives until the loop ends. Given
  // regions are taken in the order passed, repeats included.
  for (Index r : regions.empty() ? all_regions(sketch) : regions) {
    auto face = lookup_profile(sketch, r);
    if (!face) return std::move(face).take_error();
    faces.push_back(std::move(*face));
  }
  return faces;
}

// The sources are tried in a fixed order: picked curves, picked regions, drawable curves, then all
// regions. The later two are reached only when nothing was picked.
Result<std::vector<ShapeHandle>> surface_profile_wires(const SketchEntry& sketch, const std::vector<Index>& regions,
                                                       const std::vector<std::string>& curves) {
  if (!curves.empty()) return curve_wires(sketch, curves);
  if (!regions.empty()) {
    // With no regions left at all, the hint to pick curves is more useful than the stale-index
    // error region_wires would give.
    if (sketch.regions->empty()) return fail(kPickCurves);
    return region_wires(sketch, regions);
  }
  // Drawn curves come before regions, so a plain closed outline is wired from its curves. Regions
  // are the fallback for a sketch with nothing but points and construction geometry to draw from.
  if (!drawable_geometry(*sketch.geom).empty()) return curve_wires(sketch, {});
  if (!sketch.regions->empty()) return region_wires(sketch, all_regions(sketch));
  return fail(kPickCurves);
}

Result<Axis> resolve_axis(const SketchEntry& sketch, const std::string& id) {
  const auto& geom = *sketch.geom;
  // Searches the whole sketch, so a construction line can serve as an axis.
  const auto it = std::find_if(geom.begin(), geom.end(), [&](const Geom& g) { return g.id == id; });
  if (it == geom.end()) return fail("axis line not found in sketch");
  if (!it->a || !it->b) return fail("axis must be a line");
  Axis axis;
  axis.origin = plane_point(sketch.plane, (*it->a)[0], (*it->a)[1]);
  const Vec3 end = plane_point(sketch.plane, (*it->b)[0], (*it->b)[1]);
  // The direction is taken between two points already in model space, so the plane's origin
  // cancels out. It runs from a to b, which makes the line's drawing direction the axis's sense.
  axis.direction = normalized({end[0] - axis.origin[0], end[1] - axis.origin[1], end[2] - axis.origin[2]});
  return axis;
}

Result<std::vector<Seg>> resolve_path(const std::vector<Geom>& geom, const std::vector<std::string>& ids) {
  // Ellipses are skipped here, so a pick of nothing but ellipses ends as "path has no curves".
  auto segs = geometry_segments(geom, ids, false);
  if (!segs) return segs;
  if (segs->empty()) return fail("path has no curves");
  return chain_path_curves(std::move(*segs));
}

// The ids travel with the segments through chain_curves, since its reordering would make them
// impossible to match up by position afterwards.
Result<std::vector<PathCurve>> resolve_path_curves(const std::vector<Geom>& geom, const std::vector<std::string>& ids) {
  auto curves = geometry_curves(geom, ids, false);
  if (!curves) return std::move(curves).take_error();
  if (curves->empty()) return fail("path has no curves");
  auto chain = chain_curves(std::move(*curves));
  if (!chain) return std::move(chain).take_error();
  std::vector<PathCurve> out;
  out.reserve(chain->size());
  for (auto& c : *chain) out.push_back({std::move(c.seg), std::move(c.id)});
  return out;
}

Result<ShapeHandle> named_path_wire(const SketchEntry& sketch, const std::vector<std::string>& ids, PathSense sense) {
  auto curves = geometry_curves(*sketch.geom, ids, false);
  if (!curves) return std::move(curves).take_error();
  if (curves->empty()) return fail("path has no curves");
  auto chain = chain_curves(std::move(*curves));
  if (!chain) return std::move(chain).take_error();
  // Ids are compared as text, so "c10" comes before "c9"; the choice needs to be repeatable, not
  // numeric. A single curve has no second id to compare and keeps its drawn direction.
  if (sense == PathSense::by_ids && chain->size() > 1 && chain->back().id < chain->front().id) {
    // Both steps are needed. Turning round A (0,0)-(1,0), B (1,0)-(2,0) gives B (2,0)-(1,0), A
    // (1,0)-(0,0); reversing just the order would leave the ends apart.
    std::reverse(chain->begin(), chain->end());
    for (auto& c : *chain) reverse_segment(c.seg);
  }
  std::vector<Seg> segs;
  std::vector<std::string> names;
  for (auto& c : *chain) {
    segs.push_back(std::move(c.seg));
    names.push_back(name_of::curve(c.id));
  }
  return profile_wire(plane_frame(sketch.plane), segs, names);
}

Result<ShapeHandle> resolve_sweep_path(const RebuildState& state, const PathRef& path, PathSense sense) {
  // 3D sketches are looked up first. Their polyline uses every point in stored order, so the
  // path's curve ids and the sense have no effect on it.
  if (const auto it = state.sketches3d.find(path.sketch); it != state.sketches3d.end()) {
    if (it->second->size() < 2) return fail("3D sketch needs at least two points");
    return polyline_wire(*it->second);
  }
  const auto it = state.sketches.find(path.sketch);
  if (it == state.sketches.end()) return fail("path sketch not found");
  return named_path_wire(it->second, path.geom, sense);
}

std::vector<const Geom*> select_center_points(const std::vector<Geom>& geom) {
  std::vector<const Geom*> out;
  for (const auto& g : geom)
    if (g.k == "point" && g.center) out.push_back(&g);
  return out;
}

std::vector<const Geom*> select_sketch_points(const std::vector<Geom>& geom) {
  std::vector<const Geom*> out;
  for (const auto& g : geom)
    if (g.k == "point") out.push_back(&g);
  return out;
}

std::vector<Vec3> sketch_points_3d(const std::vector<const Geom*>& points, const PlaneDef& plane) {
  std::vector<Vec3> out;
  for (const Geom* g : points)
    if (g->a) out.push_back(plane_point(plane, (*g->a)[0], (*g->a)[1]));
  return out;
}

// Uses the same position test as sketch_points_3d, which keeps the two lists in step. Change one
// and the other has to follow, or ids would pair with the wrong points.
std::vector<std::string> placed_point_ids(const std::vector<const Geom*>& points) {
  std::vector<std::string> out;
  for (const Geom* g : points)
    if (g->a) out.push_back(g->id);
  return out;
}

std::vector<Vec3> pattern_points_3d(const std::vector<Geom>& geom, const PlaneDef& plane) {
  return sketch_points_3d(select_sketch_points(geom), plane);
}

// With tools {0, 2, 5}, base 0 and three bodies the result is {2}: 0 is the base and 5 is past the
// end. Repeated indices are kept.
std::vector<Index> combine_tool_bodies(const std::vector<Index>& tools, Index base, size_t body_count) {
  std::vector<Index> out;
  for (Index t : tools)
    if (t != base && t < body_count) out.push_back(t);
  return out;
}

std::vector<std::string> curves_except(const std::vector<std::string>& ids, const std::string& id) {
  std::vector<std::string> out;
  for (const auto& i : ids)
    if (i != id) out.push_back(i);
  return out;
}

// Compares curve ids alone and does not look at which sketch the path belongs to.
std::vector<std::string> curves_not_in(const std::vector<std::string>& ids, const PathRef& path) {
  std::vector<std::string> out;
  for (const auto& i : ids)
    if (std::find(path.geom.begin(), path.geom.end(), i) == path.geom.end()) out.push_back(i);
  return out;
}

}  // namespace korvel
