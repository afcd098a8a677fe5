// Flanges: a bend and a flat leg made on a straight outline edge of a face piece, and the edge pick.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "geom/placement.h"
#include "geom/plane.h"
#include "occt/bindings.h"
#include "occt/refs.h"
#include "sheet/sheet.h"

namespace korvel {
namespace {

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec2 add2(const Vec2& a, const Vec2& b) { return {a[0] + b[0], a[1] + b[1]}; }
Vec2 scale2(const Vec2& a, double s) { return {a[0] * s, a[1] * s}; }

Vec3 apply_point(const Transform3x4& m, const Vec3& p) {
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
          m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}
Vec3 apply_vector(const Transform3x4& m, const Vec3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[4] * v[0] + m[5] * v[1] + m[6] * v[2],
          m[8] * v[0] + m[9] * v[1] + m[10] * v[2]};
}

// A point of the piece's plane in model space, moved by `lift` along its normal.
Vec3 piece_point(const FacePiece& f, const Vec2& p, double lift) {
  return add(add(f.origin, add(scale(f.x_dir, p[0]), scale(f.y_dir, p[1]))), scale(f.normal, lift));
}

// A point or direction of the piece's plane in the flat layout.
Vec2 flat_point(const FacePiece& f, const Vec2& p) {
  return add2(f.flat_origin, add2(scale2(f.flat_x, p[0]), scale2(f.flat_y, p[1])));
}
Vec2 flat_vector(const FacePiece& f, const Vec2& v) { return add2(scale2(f.flat_x, v[0]), scale2(f.flat_y, v[1])); }

double signed_area(const std::vector<Vec2>& poly) {
  double sum = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Vec2& a = poly[i];
    const Vec2& b = poly[(i + 1) % poly.size()];
    sum += a[0] * b[1] - b[0] * a[1];
  }
  return sum / 2;
}

double segment_distance(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = sub(b, a);
  const double len2 = dot(ab, ab);
  const double t = len2 > 0 ? std::clamp(dot(sub(p, a), ab) / len2, 0.0, 1.0) : 0.0;
  const Vec3 d = sub(p, add(a, scale(ab, t)));
  return std::sqrt(dot(d, d));
}

// A quadrilateral of the bend's section plane.
using Quad = std::array<Vec2, 4>;

// Whether two convex quadrilaterals overlap by more than tol across every separating direction: pieces
// that only touch (the bend where it leaves the sheet) do not.
bool quads_overlap(const Quad& a, const Quad& b, double tol) {
  for (const Quad* q : {&a, &b}) {
    for (size_t i = 0; i < 4; ++i) {
      const Vec2& p = (*q)[i];
      const Vec2& r = (*q)[(i + 1) % 4];
      const double len = std::hypot(r[0] - p[0], r[1] - p[1]);
      if (len < 1e-12) continue;
      const Vec2 n{(p[1] - r[1]) / len, (r[0] - p[0]) / len};
      auto span = [&](const Quad& x) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const Vec2& v : x) {
          const double d = v[0] * n[0] + v[1] * n[1];
          lo = std::min(lo, d), hi = std::max(hi, d);
        }
        return std::array<double, 2>{lo, hi};
      };
      const auto sa = span(a), sb = span(b);
      if (sa[1] <= sb[0] + tol || sb[1] <= sa[0] + tol) return false;
    }
  }
  return true;
}

// Whether a flange bent by theta runs back into the piece it is bent from. Seen in the section square to
// the edge, with x outwards from the edge and z towards the bend's side: the piece is the strip from the
// edge back to its far side, t thick below z = 0; the bend turns about (0, radius) and the leg leaves it
// straight. Only a bend past a right angle comes back over the piece.
bool turns_back_into_sheet(double theta, double radius, double t, double length, double depth) {
  if (!(std::abs(theta) > std::numbers::pi / 2) || !(std::abs(theta) <= 2 * std::numbers::pi) || !(depth > 0))
    return false;
  const double tol = 1e-6 * std::max(1.0, t);
  const Quad sheet{{{-depth, -t}, {0, -t}, {0, 0}, {-depth, 0}}};
  const double turn = std::abs(theta);
  auto at = [&](double phi, double rho) -> Vec2 { return {rho * std::sin(phi), radius - rho * std::cos(phi)}; };
  const Vec2 d{std::cos(turn), std::sin(turn)};
  const Vec2 a = at(turn, radius), b = at(turn, radius + t);
  const Quad leg{{a, {a[0] + d[0] * length, a[1] + d[1] * length}, {b[0] + d[0] * length, b[1] + d[1] * length}, b}};
  if (quads_overlap(sheet, leg, tol)) return true;
  // The bend in steps of at most a degree, each step a quadrilateral just inside the round.
  const int steps = std::max(1, static_cast<int>(std::ceil(turn / (std::numbers::pi / 180))));
  for (int k = 0; k < steps; ++k) {
    const double p0 = turn * k / steps, p1 = turn * (k + 1) / steps;
    const Quad piece{{at(p0, radius), at(p1, radius), at(p1, radius + t), at(p0, radius + t)}};
    if (quads_overlap(sheet, piece, tol)) return true;
  }
  return false;
}

}  // namespace

Result<void> build_flange(SheetState& sheet, size_t face, size_t edge, bool side, double angle, double length,
                          double radius, std::string_view on) {
  if (face >= sheet.faces.size()) return fail("no sheet metal face to add a flange to");
  // A leg of no length is a face of no area: its prism and the fuse come out empty and take the sheet with them.
  if (!(length > 0)) return fail("flange length must be greater than 0");
  // A copy: the leg is appended to the same list.
  const FacePiece parent = sheet.faces[face];
  const size_t n = parent.outline.size();
  if (n < 2) return fail("edge too short");
  const Vec2 p0 = parent.outline[edge % n], p1 = parent.outline[(edge + 1) % n];
  const double len = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
  if (len < 1e-6) return fail("edge too short");
  const Vec2 h{(p1[0] - p0[0]) / len, (p1[1] - p0[1]) / len};
  const Vec2 m = signed_area(parent.outline) > 0 ? Vec2{h[1], -h[0]} : Vec2{-h[1], h[0]};

  const double t = sheet.thickness;
  const double lift = side ? 0.0 : -t;
  const Vec3 o = side ? parent.normal : scale(parent.normal, -1);
  const Vec3 e0 = piece_point(parent, p0, lift), e1 = piece_point(parent, p1, lift);
  const Vec3 u = normalized(sub(e1, e0));
  const Vec3 m3 = add(scale(parent.x_dir, m[0]), scale(parent.y_dir, m[1]));
  // Turning about m3 × o carries m3 towards o.
  const Vec3 axis_dir = cross(m3, o);
  const Vec3 axis_point = add(e0, scale(o, radius));
  const double theta = angle * std::numbers::pi / 180;
  // How far the piece reaches back from the edge: the sheet a leg bent back over it could run into.
  double depth = 0;
  for (const Vec2& q : parent.outline) depth = std::max(depth, (p0[0] - q[0]) * m[0] + (p0[1] - q[1]) * m[1]);
  if (turns_back_into_sheet(theta, radius, sheet.thickness, length, depth))
    return fail(
        "the flange turns back through its own sheet (use a smaller angle, a shorter flange or a larger bend radius)");
  const Transform3x4 rho = axis_angle_rotation(axis_point, axis_dir, theta);

  if (std::abs(theta) > 1e-9) {
    // The sheet's end face along the edge, reaching t into the material.
    const Vec3 inward = scale(o, -t);
    const Vec3 sy = cross(m3, u);
    const auto local = [&](const Vec3& q) -> Vec2 {
      const Vec3 d = sub(q, e0);
      return {dot(d, u), dot(d, sy)};
    };
    const Vec2 q0 = local(e0), q1 = local(e1), q2 = local(add(e1, inward)), q3 = local(add(e0, inward));
    const PlaneFrame frame{e0[0], e0[1], e0[2], u[0], u[1], u[2], m3[0], m3[1], m3[2]};
    // The bend's faces are named after the sides of its section: s0 and s2 the two rounds, s1 and s3 its ends.
    const NamingFeature naming(sheet.piece_name(name_of::SheetPiece::bend, on));
    auto section = profile_face(frame, {{seg::Line{q0, q1}, seg::Line{q1, q2}, seg::Line{q2, q3}, seg::Line{q3, q0}}});
    if (!section) return std::move(section).take_error();
    auto bend = revolve_profile(*section, axis_point, axis_dir, theta);
    if (!bend) return std::move(bend).take_error();
    sheet.bend_pieces.push_back(BendPiece{parent.index, std::move(*bend)});
  }

  const double ba = (sheet.k_factor * t + radius) * std::abs(theta);
  FacePiece leg;
  leg.normal = normalized(apply_vector(rho, parent.normal));
  // The parent's frame plane at the edge start, carried through the bend: the leg's frame plane
  // continues the parent's on either side.
  leg.origin = apply_point(rho, piece_point(parent, p0, 0.0));
  leg.y_dir = normalized(apply_vector(rho, m3));
  const double sigma = dot(cross(leg.normal, u), leg.y_dir) >= 0 ? 1.0 : -1.0;
  leg.x_dir = scale(u, sigma);
  leg.outline = {{0, 0}, {sigma * len, 0}, {sigma * len, length}, {0, length}};
  const Vec2 f0 = flat_point(parent, p0), f1 = flat_point(parent, p1);
  const Vec2 mf = flat_vector(parent, m);
  leg.flat_origin = add2(f0, scale2(mf, ba));
  leg.flat_x = scale2(flat_vector(parent, h), sigma);
  leg.flat_y = mf;
  leg.index = parent.index;
  leg.name = sheet.piece_name(name_of::SheetPiece::leg, on);
  sheet.faces.push_back(std::move(leg));

  BendRecord bend;
  bend.corners = {f0, f1, add2(f1, scale2(mf, ba)), add2(f0, scale2(mf, ba))};
  bend.centre = {add2(f0, scale2(mf, ba / 2)), add2(f1, scale2(mf, ba / 2))};
  bend.angle = angle;
  bend.radius = radius;
  bend.index = parent.index;
  bend.up = side;
  bend.name = sheet.piece_name(name_of::SheetPiece::bend, on);
  sheet.bends.push_back(bend);
  return {};
}

Result<void> find_flange_edge(SheetState& sheet, const Vec3& p, double angle, double length, double radius) {
  if (sheet.faces.empty()) return fail("no sheet metal face to add a flange to");
  double best = std::numeric_limits<double>::infinity();
  size_t best_face = 0, best_edge = 0;
  bool best_side = true;
  for (size_t f = 0; f < sheet.faces.size(); ++f) {
    const FacePiece& piece = sheet.faces[f];
    const size_t n = piece.outline.size();
    for (const bool side : {true, false}) {
      const double lift = side ? 0.0 : -sheet.thickness;
      for (size_t e = 0; e < n; ++e) {
        const double d = segment_distance(p, piece_point(piece, piece.outline[e], lift),
                                          piece_point(piece, piece.outline[(e + 1) % n], lift));
        if (d < best) {
          best = d;
          best_face = f;
          best_edge = e;
          best_side = side;
        }
      }
    }
  }
  if (!(best <= 1.0)) return fail("pick a straight edge of the sheet");
  return build_flange(sheet, best_face, best_edge, best_side, angle, length, radius);
}

}  // namespace korvel
