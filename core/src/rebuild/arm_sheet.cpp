// The sheet-metal arms: face, flange, contour flange, sheet loft and cut. Each adds pieces to the
// rebuild's sheet and then rebuilds the sheet body at its own place in the body list.
#include <cmath>
#include <numbers>

#include "geom/placement.h"
#include "geom/segment_map.h"
#include "occt/offset.h"
#include "occt/refs.h"
#include "rebuild/arms.h"
#include "rebuild/refs.h"
#include "rebuild/selection.h"
#include "rebuild/sheet_rails.h"
#include "rebuild/sketch_sides.h"

namespace korvel {
namespace {

// The sheet solid from all pieces, in place of the previous one so that it keeps its key.
Result<void> update_sheet_body(RebuildState& state) {
  auto body = build_sheet_body(state.sheet);
  if (!body) return std::move(body).take_error();
  if (state.sheet_body && *state.sheet_body < state.bodies.size()) {
    state.bodies[*state.sheet_body] = std::move(*body);
  } else {
    state.bodies.push_back(std::move(*body));
    state.sheet_body = state.bodies.size() - 1;
  }
  return {};
}

// Runs a sheet feature's steps, then rebuilds the sheet body; when either fails, the pieces the feature
// added are taken back, so that they never turn up in the body of a later feature.
template <class Steps>
Result<void> sheet_feature(RebuildState& state, Steps&& steps) {
  const SheetMark mark = mark_sheet(state.sheet);
  state.sheet.feature = state.feature;
  Result<void> r = steps();
  if (r) r = update_sheet_body(state);
  if (!r) roll_back_sheet(state.sheet, mark);
  return r;
}

// The first piece fixes the sheet's thickness: of no thickness the sheet holds nothing, and a negative one
// would put the material on the outward side of every piece.
Result<void> check_first_thickness(const SheetState& sheet, double thickness) {
  if (!sheet.has_sheet() && !(thickness > 0)) return fail("sheet thickness must be greater than 0");
  return {};
}

// The regions a face or cut uses: the picked ones, or all; every index is checked before anything is added.
Result<std::vector<const Region*>> picked_regions(const SketchEntry& sketch, const std::vector<Index>& picked) {
  const auto& all = *sketch.regions;
  std::vector<const Region*> out;
  if (picked.empty()) {
    for (const Region& r : all) out.push_back(&r);
    return out;
  }
  for (const Index i : picked) {
    if (i >= all.size()) return fail("profile missing");
    out.push_back(&all[i]);
  }
  return out;
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The angle in the piece's plane of a direction drawn at `rot` in the sketch.
double mapped_angle(double rot, const PlaneDef& sketch, const FacePiece& piece) {
  const Vec3 sy = cross(sketch.normal, sketch.xDir);
  const double c = std::cos(rot), s = std::sin(rot);
  const Vec3 d{c * sketch.xDir[0] + s * sy[0], c * sketch.xDir[1] + s * sy[1], c * sketch.xDir[2] + s * sy[2]};
  return std::atan2(dot(d, piece.y_dir), dot(d, piece.x_dir));
}

// The names of a face piece's sides, as its profile lists them: the edges of the outline's polygon (an arc drawn
// as 12 of them), then the segments of the region's holes. Each is a piece of the sketch curve under it, named by
// where it lies on the curve, so a pick on a side of the sheet keeps its side when the region's loop starts at
// another segment; a side on no curve is left unnamed and goes by its place.
std::vector<std::string> face_piece_sides(const std::vector<Geom>& geom, const Region& region) {
  std::vector<Vec2> polygon;  // as profile_to_sheet_input draws the outer loop, segment by segment
  std::vector<const Geom*> under;
  for (const SegDef& d : region.loops.front()) {
    const auto s = segment_from_def(d);
    if (!s) continue;
    const std::vector<Vec2> points = profile_to_sheet_input({*s});
    polygon.insert(polygon.end(), points.begin(), points.end());
    under.insert(under.end(), points.size(), curve_under(geom, d));
  }
  std::vector<std::optional<OnCurve>> pieces;
  for (std::size_t e = 0; e < polygon.size(); ++e) {
    const Vec2& a = polygon[e];
    const Vec2& b = polygon[(e + 1) % polygon.size()];
    if (under[e] == nullptr)
      pieces.emplace_back();
    else
      pieces.push_back(piece_on(*under[e], a, b, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}));
  }
  for (std::size_t l = 1; l < region.loops.size(); ++l) {
    for (const SegDef& d : region.loops[l]) {
      if (!segment_from_def(d)) continue;
      const Geom* g = curve_under(geom, d);
      if (g == nullptr)
        pieces.emplace_back();
      else
        pieces.push_back(segment_on(*g, d));
    }
  }
  return curve_piece_names(pieces);
}

// The names of the sides a cut's loop leaves in the sheet: the cut and the piece of its sketch's curve each lies
// on ("<cut>/from(c<id>)"), so a pick on a side of the hole stays on that side when the hole moves or another
// is cut before it; a side on no curve is left unnamed and goes by its place.
std::vector<std::string> cut_sides(const std::string& cut, const std::vector<Geom>& geom,
                                   const std::vector<SegDef>& loop) {
  std::vector<std::optional<OnCurve>> pieces;
  for (const SegDef& d : loop) {
    if (!segment_from_def(d)) continue;
    const Geom* g = curve_under(geom, d);
    if (g == nullptr)
      pieces.emplace_back();
    else
      pieces.push_back(segment_on(*g, d));
  }
  std::vector<std::string> names = curve_piece_names(pieces);
  for (std::string& name : names)
    if (!name.empty()) name = name_of::made_from(cut, name_of::Made::from, name);
  return names;
}

}  // namespace

Result<void> sm_face_arm(const SmFace& f, RebuildState& state) {
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("sketch not found");
  const SketchEntry& sketch = it->second;
  auto regions = picked_regions(sketch, f.regions);
  if (!regions) return std::move(regions).take_error();
  if (regions->empty()) return fail("no profile");
  for (const Region* region : *regions)
    if (region->loops.empty()) return fail("profile has no outline");
  if (auto ok = check_first_thickness(state.sheet, f.thickness); !ok) return ok;
  return sheet_feature(state, [&]() -> Result<void> {
    for (const Region* region : *regions) {
      auto loops = region_loop_segments(*region);
      // The feature's one face, or, of several, the face of its region.
      const std::string name =
          regions->size() == 1
              ? state.sheet.piece_name(name_of::SheetPiece::face)
              : state.sheet.piece_name(name_of::SheetPiece::face,
                                       region_sides(sketch, static_cast<Index>(region - sketch.regions->data())).label);
      const size_t at = add_sheet_face_piece(state.sheet, sketch.plane, profile_to_sheet_input(loops.front()),
                                             f.thickness, f.bendRadius, f.kFactor, f.reverse, name);
      FacePiece& piece = state.sheet.faces[at];
      piece.sides = face_piece_sides(*sketch.geom, *region);
      if (loops.size() < 2) continue;
      const PlaneDef to{piece.origin, piece.x_dir, piece.normal};
      const Vec3& sx = sketch.plane.xDir;
      const double angle = std::atan2(dot(sx, piece.y_dir), dot(sx, piece.x_dir));
      loops.erase(loops.begin());
      auto holes = loops_to_plane(loops, sketch.plane, to, angle);
      // A reversed piece sees the sketch mirrored: turning an ellipse by the frames' angle would leave it
      // unmirrored, so its major axis is carried across as a direction.
      for (size_t l = 0; l < holes.size(); ++l)
        for (size_t i = 0; i < holes[l].size(); ++i)
          if (auto* e = std::get_if<seg::Ellipse>(&holes[l][i]))
            e->rot = mapped_angle(std::get<seg::Ellipse>(loops[l][i]).rot, sketch.plane, piece);
      for (auto& hole : holes) piece.holes.push_back(std::move(hole));
    }
    return {};
  });
}

// The point of the flange's edge pick on the sheet as it is now: found by its name on the body it was picked
// on; a pick that names no body here goes by its point alone, to the nearest edge of the sheet's faces.
Result<Vec3> flange_edge_point(const SmFlange& f, RebuildState& state) {
  const SubRef& pick = f.edge;
  if (!picked_body(pick, state.bodies, state.keys)) return pick.p;
  auto to = resolve_pick(state.bodies, state.keys, SnapKind::Edge, stored_pick(pick));
  if (!to) return std::move(to).take_error();
  note_pick(state.picks, 0, pick, to->at, state.bodies[static_cast<size_t>(to->where.index)], to->where,
            SnapKind::Edge);
  return to->at.p;
}

Result<void> sm_flange_arm(const SmFlange& f, RebuildState& state) {
  if (!state.sheet.has_sheet()) return fail("create a sheet metal Face first");
  const double radius = std::max(0.0, f.bendRadius.value_or(state.sheet.bend_radius));
  auto p = flange_edge_point(f, state);
  if (!p) return std::move(p).take_error();
  return sheet_feature(state, [&] { return find_flange_edge(state.sheet, *p, f.angle, f.length, radius); });
}

Result<void> sm_contour_arm(const SmContour& f, RebuildState& state) {
  const auto it = state.sketches.find(f.path.sketch);
  if (it == state.sketches.end()) return fail("sketch not found");
  const PlaneDef& plane = it->second.plane;
  auto curves = resolve_path_curves(*it->second.geom, f.path.geom);
  if (!curves) return std::move(curves).take_error();
  std::vector<Seg> segs;
  for (const PathCurve& c : *curves) segs.push_back(c.seg);
  auto points = check_contour_flange_profile(segs);
  if (!points) return std::move(points).take_error();
  const std::vector<Vec2>& v = *points;
  if (v.size() < 2) return fail("contour needs at least one line");
  if (auto ok = check_first_thickness(state.sheet, f.thickness); !ok) return ok;

  // A negative radius has no bend to make; it counts as a sharp one.
  const double radius = std::max(0.0, f.bendRadius);
  return sheet_feature(state, [&]() -> Result<void> {
    const Vec3 q0 = plane_point(plane, v[0][0], v[0][1]), q1 = plane_point(plane, v[1][0], v[1][1]);
    const Vec3 u = normalized(minus(q1, q0));
    const Vec3& n = plane.normal;
    Vec3 w = normalized(cross(n, u));
    if (f.flip) w = {-w[0], -w[1], -w[2]};
    const double l1 = std::hypot(v[1][0] - v[0][0], v[1][1] - v[0][1]);
    // The strip stands on the first line and reaches out to the side the sketch normal points to.
    const double s = dot(n, cross(w, u)) >= 0 ? f.width : -f.width;
    const PlaneDef frame{{q0[0] - f.thickness * w[0], q0[1] - f.thickness * w[1], q0[2] - f.thickness * w[2]}, u, w};
    // The strip stands on the contour's first line, each flange on its own line: their names say which.
    const auto on = [&](std::size_t line) { return name_of::curve((*curves)[line].id); };
    add_sheet_face_piece(state.sheet, frame, {{0, 0}, {l1, 0}, {l1, s}, {0, s}}, f.thickness, f.bendRadius, f.kFactor,
                         false, state.sheet.piece_name(name_of::SheetPiece::strip, on(0)));
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      const Vec2 dp{v[i][0] - v[i - 1][0], v[i][1] - v[i - 1][1]};
      const Vec2 d{v[i + 1][0] - v[i][0], v[i + 1][1] - v[i][1]};
      const double li = std::hypot(d[0], d[1]);
      const double turn = std::atan2(dp[0] * d[1] - dp[1] * d[0], dp[0] * d[0] + dp[1] * d[1]);
      auto r = build_flange(state.sheet, state.sheet.faces.size() - 1, i == 1 ? 1 : 2, f.flip != (turn > 0),
                            std::abs(turn) * 57.29577951308232, li, radius, on(i));
      if (!r) return r;
    }
    return {};
  });
}

Result<void> sm_loft_arm(const SmLoft& f, RebuildState& state) {
  std::vector<const PathRef*> refs{&f.path};
  for (const PathRef& mid : f.mids) refs.push_back(&mid);
  refs.push_back(&f.path2);
  std::vector<LoftRail> rails;
  for (const PathRef* ref : refs) {
    auto rail = eval_sheet_loft_profiles(state.sketches, *ref);
    if (!rail) return std::move(rail).take_error();
    if (rail->points.size() < 2) return fail("pick open curves for the rails");
    rails.push_back(std::move(*rail));
  }
  orient_rails(rails);

  std::vector<ShapeHandle> wires;
  for (const LoftRail& rail : rails) {
    auto wire = path_wire(plane_frame(rail.plane), {seg::Spline{rail.points}});
    if (!wire) return std::move(wire).take_error();
    wires.push_back(std::move(*wire));
  }
  auto surface = loft_sections(wires, false, rails.size() == 2);
  wires.clear();
  if (!surface) return std::move(surface).take_error();

  auto rows = loft_rows(rails);
  if (!rows) return std::move(rows).take_error();
  const Vec3 ref = loft_reference_point(*rows);

  auto solid = thicken_face_unoriented(*surface, ref, f.thickness);
  if (!solid) return std::move(solid).take_error();
  double thickness = f.thickness;
  if (const auto props = mass_properties(*solid); props && props->volume < 0) {
    auto other = thicken_face_unoriented(*surface, ref, -f.thickness);
    if (other) {
      const auto other_props = mass_properties(*other);
      if (other_props && other_props->volume > 0) {
        *solid = std::move(*other);
        thickness = -f.thickness;
      }
    }
  }
  if (f.flip) {
    auto flipped = thicken_face(*surface, ref, -thickness);
    if (!flipped) return std::move(flipped).take_error();
    *solid = std::move(*flipped);
  }
  surface->reset();
  return sheet_feature(state, [&]() -> Result<void> {
    // The thickened loft's faces, named by their place in it: the same rails make them in the same order.
    auto named = named_copy(*solid, name_of::brought_in(state.sheet.piece_name(name_of::SheetPiece::loft)));
    if (!named) return std::move(named).take_error();
    push_sheet_piece(state.sheet, std::move(*named), develop_sheet_rows(*rows), f.thickness);
    return {};
  });
}

Result<void> sm_cut_arm(const SmCut& f, RebuildState& state) {
  if (!state.sheet.has_sheet()) return fail("create a sheet metal Face first");
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("sketch not found");
  auto regions = picked_regions(it->second, f.regions);
  if (!regions) return std::move(regions).take_error();
  std::vector<std::vector<Seg>> outlines;
  std::vector<std::vector<std::string>> sides;
  for (const Region* region : *regions)
    if (!region->loops.empty()) {
      outlines.push_back(loop_segments(region->loops.front()));
      sides.push_back(cut_sides(state.feature, *it->second.geom, region->loops.front()));
    }
  return sheet_feature(state, [&] { return build_sheet_cut(state.sheet, it->second.plane, outlines, sides); });
}

}  // namespace korvel
