// The sheet-metal state: marks and roll-backs, face pieces and their polygons, lofted pieces and the sheet body.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geom/plane.h"
#include "occt/bindings.h"
#include "occt/refs.h"
#include "sheet/sheet.h"

namespace korvel {
namespace {

// Keeps the piece lists of a SheetState in step with its thickness and index counter, and fuses
// the pieces into one body. Adding a face or loft piece takes the next index from the counter;
// build_sheet_body later walks the indices from 0 up to it and gathers the face, bend and loft
// pieces of each into one solid. Roll-back works by shortening lists to the sizes in a mark, so it
// relies on new pieces, holes and side names being appended at the end. The polygon helpers turn
// segment loops into point outlines and outlines back into segments.
constexpr double kTwoPi = 2 * std::numbers::pi;

// Adds `solid` to the group's running solid: the first becomes it, later ones are fused in.
Result<void> fuse_into_sheet(ShapeHandle& group, ShapeHandle solid) {
  if (!group) {
    group = std::move(solid);
    return {};
  }
  auto fused = fuse_shapes(group, solid);
  if (!fused) return std::move(fused).take_error();
  // The handle is replaced only after the fuse has succeeded; a failed fuse returns above without
  // assigning it.
  group = std::move(*fused);
  return {};
}

Vec2 bezier_point(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, double t) {
  const double s = 1 - t;
  // The four weights add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8. At t = 0 and t = 1
  // the result is exactly p0 and p3, so neighbouring spans meet without a gap.
  const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
  return {a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]};
}

// 12 points of the arc through a, m and b, from a towards b, without b; a alone when it is straight.
void arc_points(const seg::Arc& arc, std::vector<Vec2>& out) {
  const auto& [a, b, m] = arc;
  // Twice the signed area of the triangle a, m, b. It is half of the divisor d below, so this test
  // also keeps the centre formula from dividing by almost zero, as when a and b coincide.
  const double area2 = (m[0] - a[0]) * (b[1] - a[1]) - (m[1] - a[1]) * (b[0] - a[0]);
  if (std::abs(area2) < 1e-12) {
    out.push_back(a);
    return;
  }
  // The circle through the three points.
  const double d = 2 * (a[0] * (m[1] - b[1]) + m[0] * (b[1] - a[1]) + b[0] * (a[1] - m[1]));
  const double a2 = a[0] * a[0] + a[1] * a[1], m2 = m[0] * m[0] + m[1] * m[1], b2 = b[0] * b[0] + b[1] * b[1];
  // The centre is the point equally far from a, m and b. For a = (1,0), m = (0,1), b = (-1,0), d
  // is 4 and both numerators are 0, which gives (0,0).
  const Vec2 c{(a2 * (m[1] - b[1]) + m2 * (b[1] - a[1]) + b2 * (a[1] - m[1])) / d,
               (a2 * (b[0] - m[0]) + m2 * (a[0] - b[0]) + b2 * (m[0] - a[0])) / d};
  const double r = std::hypot(a[0] - c[0], a[1] - c[1]);
  const double start = std::atan2(a[1] - c[1], a[0] - c[0]);
  const auto turn = [&](const Vec2& p) {
    // The counter-clockwise angle from a to p, in [0, 2π). fmod keeps the sign of the difference,
    // so a negative one is moved up by a full turn: -270° becomes 90°.
    const double t = std::fmod(std::atan2(p[1] - c[1], p[0] - c[0]) - start, kTwoPi);
    return t < 0 ? t + kTwoPi : t;
  };
  const double to_m = turn(m), to_b = turn(b);
  // If m is met before b going counter-clockwise, the arc runs that way; otherwise it runs
  // clockwise and the sweep is negative. With b at 180° from a, m at 90° gives +180° and m at 270°
  // gives -180°.
  const double sweep = to_m < to_b ? to_b : to_b - kTwoPi;
  for (int i = 0; i < 12; ++i) {
    const double phi = start + sweep * i / 12;
    out.push_back({c[0] + r * std::cos(phi), c[1] + r * std::sin(phi)});
  }
}

}  // namespace

// The mark stores counts and plain values, no geometry. Changing an existing outline or frame in
// place is therefore not undone by a roll-back.
SheetMark mark_sheet(const SheetState& sheet) {
  SheetMark mark;
  mark.faces = sheet.faces.size();
  mark.bends = sheet.bends.size();
  mark.bend_pieces = sheet.bend_pieces.size();
  mark.lofts = sheet.lofts.size();
  mark.holes.reserve(sheet.faces.size());
  for (const auto& f : sheet.faces) mark.holes.push_back(f.holes.size());
  for (const auto& f : sheet.faces) mark.sides.push_back(f.sides.size());
  mark.thickness = sheet.thickness;
  mark.bend_radius = sheet.bend_radius;
  mark.k_factor = sheet.k_factor;
  mark.next_index = sheet.next_index;
  return mark;
}

void roll_back_sheet(SheetState& sheet, const SheetMark& mark) {
  // The minimum keeps resize from growing a list, which would append blank pieces.
  sheet.faces.resize(std::min(sheet.faces.size(), mark.faces));
  // The faces left are those that stood at the mark, in the same order, so position i matches its
  // stored count. This removes holes that the failed feature cut into older pieces.
  for (size_t i = 0; i < sheet.faces.size() && i < mark.holes.size(); ++i)
    sheet.faces[i].holes.resize(std::min(sheet.faces[i].holes.size(), mark.holes[i]));
  // Names have to go along with their holes: names left behind would be taken by the next hole cut
  // without names of its own.
  for (size_t i = 0; i < sheet.faces.size() && i < mark.sides.size(); ++i)
    sheet.faces[i].sides.resize(std::min(sheet.faces[i].sides.size(), mark.sides[i]));
  sheet.bends.resize(std::min(sheet.bends.size(), mark.bends));
  // Shrinking the lists releases the dropped solids.
  while (sheet.bend_pieces.size() > mark.bend_pieces) sheet.bend_pieces.pop_back();
  while (sheet.lofts.size() > mark.lofts) sheet.lofts.pop_back();
  sheet.thickness = mark.thickness;
  sheet.bend_radius = mark.bend_radius;
  sheet.k_factor = mark.k_factor;
  // The dropped pieces' indices are handed out again, so the next piece added does not leave a gap
  // in the numbering.
  sheet.next_index = mark.next_index;
}

std::vector<Vec2> bezier_chain_points(const std::vector<Vec2>& poles, int steps) {
  std::vector<Vec2> out;
  if (poles.empty()) return out;
  out.push_back(poles.front());
  // Neighbouring spans share a pole, hence the step of 3 and k starting at 1. Seven poles with 12
  // steps make two spans and 1 + 24 = 25 points. Trailing poles that do not complete a span are
  // ignored.
  for (size_t i = 0; i + 3 < poles.size(); i += 3)
    for (int k = 1; k <= steps; ++k)
      out.push_back(bezier_point(poles[i], poles[i + 1], poles[i + 2], poles[i + 3], double(k) / steps));
  return out;
}

std::vector<Vec2> profile_to_sheet_input(const std::vector<Seg>& loop) {
  std::vector<Vec2> out;
  for (const Seg& s : loop) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, seg::Line>) {
            out.push_back(v.a);
          } else if constexpr (std::is_same_v<T, seg::Arc>) {
            arc_points(v, out);
          } else if constexpr (std::is_same_v<T, seg::Circle>) {
            for (int i = 0; i < 48; ++i) {
              // The 48 points are 7.5° apart, and the loop stops before the full turn so that the
              // first point is not repeated.
              const double phi = kTwoPi * i / 48;
              out.push_back({v.c[0] + v.r * std::cos(phi), v.c[1] + v.r * std::sin(phi)});
            }
          } else if constexpr (std::is_same_v<T, seg::Ellipse>) {
            out.push_back(v.c);
          } else if constexpr (std::is_same_v<T, seg::Spline>) {
            out.insert(out.end(), v.pts.begin(), v.pts.end());
          } else {
            auto pts = bezier_chain_points(v.poles, 12);
            // The chain's last point is where the next segment begins, so it is dropped: four
            // poles give 13 points, of which 12 stay.
            if (!pts.empty()) pts.pop_back();
            out.insert(out.end(), pts.begin(), pts.end());
          }
        },
        s);
  }
  return out;
}

size_t add_sheet_face_piece(SheetState& sheet, const PlaneDef& plane, std::vector<Vec2> outline, double thickness,
                            double bend_radius, double k_factor, bool reverse, std::string name) {
  // This has to come before the push below, because has_sheet() turns true with the first piece.
  // From then on the three arguments are ignored.
  if (!sheet.has_sheet()) {
    sheet.thickness = thickness;
    sheet.bend_radius = bend_radius;
    sheet.k_factor = k_factor;
  }
  const double t = sheet.thickness;
  const Vec3 n = normalized(plane.normal);
  const Vec3 x = normalized(plane.xDir);
  FacePiece piece;
  if (!reverse) {
    // The frame sits one thickness off the given plane, since the body is extruded back along
    // -normal. With the plane at z = 0, normal +z and t = 2, the frame is at z = 2 and the
    // material fills 2 down to 0; reversed, it fills -2 up to 0.
    piece.origin = {plane.origin[0] + t * n[0], plane.origin[1] + t * n[1], plane.origin[2] + t * n[2]};
    piece.x_dir = x;
    piece.normal = n;
  } else {
    piece.origin = {plane.origin[0] - t * n[0], plane.origin[1] - t * n[1], plane.origin[2] - t * n[2]};
    // Turning both x and the normal round leaves y = normal × x unchanged and the frame
    // right-handed. Only the outline's x has to change sign: x = 3 becomes -3 along -x, the same
    // place in space.
    piece.x_dir = {-x[0], -x[1], -x[2]};
    piece.normal = {-n[0], -n[1], -n[2]};
    for (auto& p : outline) p[0] = -p[0];
  }
  piece.y_dir = cross(piece.normal, piece.x_dir);
  piece.outline = std::move(outline);
  piece.index = sheet.next_index++;
  piece.name = name.empty() ? sheet.piece_name(name_of::SheetPiece::face) : std::move(name);
  sheet.faces.push_back(std::move(piece));
  return sheet.faces.size() - 1;
}

void push_sheet_piece(SheetState& sheet, ShapeHandle solid, std::vector<Vec2> flat, double thickness) {
  // A loft fixes the thickness alone; bend radius and k-factor stay as they are.
  if (!sheet.has_sheet()) sheet.thickness = thickness;
  sheet.lofts.push_back(LoftPiece{sheet.next_index++, std::move(solid), std::move(flat)});
}

std::vector<Seg> outline_segments(const std::vector<Vec2>& outline) {
  std::vector<Seg> loop;
  loop.reserve(outline.size());
  // Segment k runs from point k to point k + 1, so segment numbers equal outline edge numbers. The
  // modulo closes the loop: with four points, segment 3 runs from point 3 to point 0.
  for (size_t i = 0; i < outline.size(); ++i) loop.push_back(seg::Line{outline[i], outline[(i + 1) % outline.size()]});
  return loop;
}

Result<ShapeHandle> build_sheet_body(const SheetState& sheet) {
  // The body's faces are named after their pieces (a face piece's top is "{piece}:start", its bottom
  // "{piece}:end", a side after the piece's name for it, else on outline edge k "{piece}:side:l0sk"), never after
  // the feature running now.
  const NamingFeature naming(std::string(name_of::kSheet));
  std::vector<ShapeHandle> groups;
  const double t = sheet.thickness;
  for (unsigned index = 0; index < sheet.next_index; ++index) {
    ShapeHandle group;
    for (const FacePiece& piece : sheet.faces) {
      if (piece.index != index) continue;
      std::vector<std::vector<Seg>> loops;
      loops.reserve(piece.holes.size() + 1);
      // The outline goes first and the holes follow in their stored order, which is the order the
      // piece's side names are counted in.
      loops.push_back(outline_segments(piece.outline));
      loops.insert(loops.end(), piece.holes.begin(), piece.holes.end());
      const PlaneFrame frame{piece.origin[0], piece.origin[1], piece.origin[2], piece.x_dir[0], piece.x_dir[1],
                             piece.x_dir[2],  piece.normal[0], piece.normal[1], piece.normal[2]};
      // Lives until the end of this pass, so the piece's face, prism and fuse are all made while
      // it is in place.
      const NamingFeature piece_naming(piece.name);
      std::vector<std::string> sides;
      if (!piece.sides.empty()) {
        // One entry per segment over all loops, blank where no name is known. Four outline edges,
        // one circular hole and four names give five entries, the last one empty; surplus names
        // are cut off.
        for (const auto& loop : loops) sides.resize(sides.size() + loop.size());
        std::copy_n(piece.sides.begin(), std::min(piece.sides.size(), sides.size()), sides.begin());
      }
      auto face = profile_face(frame, loops, sides);
      if (!face) return std::move(face).take_error();
      auto solid = extrude_profile(*face, {-t * piece.normal[0], -t * piece.normal[1], -t * piece.normal[2]});
      face->reset();
      if (!solid) return std::move(solid).take_error();
      if (auto r = fuse_into_sheet(group, std::move(*solid)); !r) return std::move(r).take_error();
    }
    const auto add_copy = [&](const ShapeHandle& h) -> Result<void> {
      // Fusing takes the solid over, while the state keeps its own for later rebuilds, so a copy
      // goes in.
      auto copy = h.copy();
      if (!copy) return std::move(copy).take_error();
      return fuse_into_sheet(group, std::move(*copy));
    };
    for (const BendPiece& bend : sheet.bend_pieces)
      if (bend.index == index)
        if (auto r = add_copy(bend.solid); !r) return std::move(r).take_error();
    for (const LoftPiece& loft : sheet.lofts)
      if (loft.index == index)
        if (auto r = add_copy(loft.solid); !r) return std::move(r).take_error();
    // An index without pieces leaves the group empty and adds nothing to the body.
    if (!group) continue;
    // A piece of no size can come out of its prism or a fuse as an empty shape without a failure; a sheet
    // body of nothing must not take the place of the one before.
    if (const auto props = mass_properties(group); props && !(std::abs(props->volume) > 1e-9))
      return fail("a sheet piece has no volume");
    groups.push_back(std::move(group));
  }
  if (groups.empty()) return fail("empty sheet");
  return one_or_compound(std::move(groups));
}

}  // namespace korvel
