// The number checks of features, views and placements against the model's named limits.
#include "model/limits.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace korvel::limits {
namespace {

// Tests the numbers of features, meshes, views and instance matrices against the model's limits
// and words the first breach as an error. For features and views a NumberCheck gathers the
// outcome: its checks chain, the first text recorded stays, and result() turns it into a Result.
// Features reach their checks through std::visit, which picks the overload of Numbers for the
// record held. Meshes and instance matrices are tested directly and return at the first bad value.
// Since only one breach is reported, the order of the checks decides which one the user reads.
std::string number_text(double v) {
  std::string s = std::to_string(v);
  // to_string writes six decimals; a limit reads better as "360" than as "360.000000".
  s.erase(s.find_last_not_of('0') + 1);
  // Trimming zeros stops at the decimal point, so "360.000000" has become "360." and loses its
  // point here, while "0.500000" has become "0.5" and stays.
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The power of ten a limit is (12 for 1e12): the texts name the limits as "1e12 mm".
constexpr int decimal_exponent(double limit) {
  // Counts the divisions by ten: 1000 goes to 100, 10 and 1, giving 3. The limit must be finite,
  // or the loop would not end.
  int exponent = 0;
  for (double v = limit; v >= 10; v /= 10) ++exponent;
  return exponent;
}

// Rebuilds the limit from its exponent and compares: 5000 has exponent 3, which gives back 1000,
// so it is not a power of ten.
constexpr bool is_power_of_ten(double limit) {
  double v = 1;
  for (int i = decimal_exponent(limit); i > 0; --i) v *= 10;
  return v == limit;
}
// power_text writes only the exponent, so a limit of 2e12 would be shown as "1e12". Changing a
// limit to such a value stops the build here.
static_assert(is_power_of_ten(kReach) && is_power_of_ten(kCurveReach), "the texts write these limits as 1eN");

// A power-of-ten limit as the texts write it: "1e12".
std::string power_text(double limit) { return "1e" + std::to_string(decimal_exponent(limit)); }

}  // namespace

// Dividing by the largest component first keeps the length between 1 and the square root of 3, so
// very long or very short vectors neither overflow nor vanish. For {3e200, 4e200, 0} the scaled
// vector is {0.75, 1, 0}, its length 1.25 and the result {0.6, 0.8, 0}.
Vec3 unit_direction(const Vec3& d) {
  const double largest = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
  // A zero or infinite vector comes back unchanged, not as a unit vector, so callers that need
  // length 1 check the direction first.
  if (!(largest > 0) || !std::isfinite(largest)) return d;
  const Vec3 s{d[0] / largest, d[1] / largest, d[2] / largest};
  const double len = std::hypot(s[0], s[1], s[2]);
  return {s[0] / len, s[1] / len, s[2] / len};
}

// The same test that guards unit_direction. There is no smallest length: {1e-200, 0, 0} still has
// a direction.
bool has_direction(const Vec3& d) {
  const double largest = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
  return largest > 0 && std::isfinite(largest);
}

// Later texts are dropped, so a chain can run on after a failure and still report the first one.
void NumberCheck::set(std::string text) {
  if (error_.empty()) error_ = std::move(text);
}

// The result tells the caller whether `v` may be compared at all. A NaN compares false with
// everything, so without this test first it would pass the "greater than" checks below.
bool NumberCheck::finite(double v, std::string_view what) {
  if (std::isfinite(v)) return true;
  set(std::string(what) + " is not a finite number");
  return false;
}

// The sign is ignored, so negative lengths are held to the same bound, and a value of exactly
// kReach passes.
NumberCheck& NumberCheck::length(double v, std::string_view what) {
  if (finite(v, what) && std::abs(v) > kReach) set(std::string(what) + " is longer than " + power_text(kReach) + " mm");
  return *this;
}

// Radii have a limit of their own because a nearly straight arc can have a radius far longer than
// the distances between its points.
NumberCheck& NumberCheck::radius(double v, std::string_view what) {
  if (finite(v, what) && std::abs(v) > kCurveReach)
    set(std::string(what) + " is longer than " + power_text(kCurveReach) + " mm");
  return *this;
}

// Each coordinate is tested by itself, so the allowed space is a cube around the origin and not a
// sphere.
NumberCheck& NumberCheck::point(const Vec3& p, std::string_view what) {
  for (double v : p)
    if (finite(v, what) && std::abs(v) > kReach)
      set(std::string(what) + " lies more than " + power_text(kReach) + " mm from the origin");
  return *this;
}

// The added zero always passes, so a 2D point shares the 3D check and its wording.
NumberCheck& NumberCheck::point(const Vec2& p, std::string_view what) { return point(Vec3{p[0], p[1], 0}, what); }

NumberCheck& NumberCheck::points(const std::vector<Vec3>& ps, std::string_view what) {
  for (const Vec3& p : ps) point(p, what);
  return *this;
}

NumberCheck& NumberCheck::points(const std::vector<Vec2>& ps, std::string_view what) {
  for (const Vec2& p : ps) point(p, what);
  return *this;
}

// Only finiteness is asked for; neither a huge nor a zero vector is refused here. Use direction()
// where a length is needed.
NumberCheck& NumberCheck::vector(const Vec3& v, std::string_view what) {
  for (double c : v) finite(c, what);
  return *this;
}

// The components are tested for finiteness first, so has_direction sees only finite numbers. ok()
// covers the whole chain: after an earlier failure the length is not tested, as its text would be
// dropped anyway.
NumberCheck& NumberCheck::direction(const Vec3& d, std::string_view what, std::string_view no_length) {
  vector(d, what);
  if (ok() && !has_direction(d)) set(std::string(no_length));
  return *this;
}

// `open` leaves out the limit itself: with `most` at 90, an open range refuses 90 and a closed one
// accepts it. The message reads the same in both cases.
NumberCheck& NumberCheck::angle(double v, double most, std::string_view what, bool open) {
  if (!finite(v, what)) return *this;
  const bool inside = open ? std::abs(v) < most : std::abs(v) <= most;
  if (!inside) {
    const std::string m = number_text(most);
    set(std::string(what) + " must lie between -" + m + "\u00b0 and " + m + "\u00b0");
  }
  return *this;
}

NumberCheck& NumberCheck::number(double v, std::string_view what) {
  finite(v, what);
  return *this;
}

Result<void> NumberCheck::result() const {
  if (ok()) return {};
  return fail(error_);
}

namespace {

// A sketch curve's points, radii and turn, named as the sketch's.
void check_segments(NumberCheck& c, const auto& seg) {
  // Works for any segment type with these optional members, here Geom and SegDef; absent ones are
  // skipped.
  for (const auto& p : {seg.a, seg.b, seg.c})
    if (p) c.point(*p, "sketch point");
  if (seg.r) c.radius(*seg.r, "sketch radius");
  if (seg.r2) c.radius(*seg.r2, "sketch radius");
  if (seg.rot) c.angle(*seg.rot, kMostRotation, "ellipse turn");
  if (seg.pts) c.points(*seg.pts, "sketch point");
  if (seg.poles) c.points(*seg.poles, "sketch point");
}

// The radius of the circle through an arc's ends and middle point; 0 for points on one line, which the
// kernel layer refuses in its own words.
double arc_radius(const Vec2& a, const Vec2& b, const Vec2& m) {
  const double ab = std::hypot(b[0] - a[0], b[1] - a[1]), am = std::hypot(m[0] - a[0], m[1] - a[1]),
               bm = std::hypot(m[0] - b[0], m[1] - b[1]);
  const double twice_area = std::abs((b[0] - a[0]) * (m[1] - a[1]) - (b[1] - a[1]) * (m[0] - a[0]));
  // Written as a negated comparison so that a NaN area also returns 0 and does not reach the
  // division.
  if (!(twice_area > 0)) return 0;
  // The radius is the product of the sides over four times the area, and the cross product above
  // is already twice the area. For ends (0,0) and (2,0) with middle (1,1) the sides multiply to 4
  // and twice_area is 2, so the radius is 4 / 4 = 1.
  return ab * am * bm / (2 * twice_area);
}

void check_refs(NumberCheck& c, const std::vector<SubRef>& refs, std::string_view what) {
  for (const SubRef& r : refs) {
    c.point(r.p, what);
    if (r.d) c.vector(*r.d, what);
  }
}

// A source that was not picked passes, since there is nothing to test.
void check_source(NumberCheck& c, const std::optional<GeoSrc>& src) {
  if (!src) return;
  if (src->p) c.point(*src->p, "picked point");
  if (src->d) c.vector(*src->d, "picked direction");
}

// One overload per kind, so a kind added to the records without its numbers fails to compile.
struct Numbers {
  // Refers to the caller's check, so what the overloads record is still there after the visitor is
  // gone.
  NumberCheck& c;

  void operator()(const Sketch& k) {
    c.point(k.plane.origin, "sketch plane origin")
        .direction(k.plane.xDir, "sketch plane x direction", "sketch plane x direction has no length")
        .direction(k.plane.normal, "sketch plane normal", "sketch plane normal has no length");
    if (k.attach)
      c.point(k.attach->point, "sketch face point")
          .vector(k.attach->normal, "sketch face normal")
          .length(k.attach->offset, "sketch offset");
    for (const Geom& g : k.geom) {
      check_segments(c, g);
    }
    for (const Region& r : k.regions)
      for (const auto& loop : r.loops)
        for (const SegDef& s : loop) {
          check_segments(c, s);
          if (s.m) c.point(*s.m, "sketch point");
          // Points close together can still make a huge radius: ends (0,0) and (2,0) with middle
          // (1, 0.001) give about 500. c.ok() comes first so that the radius is worked out only
          // from points already found finite and within reach.
          if (s.a && s.b && s.m && c.ok()) c.radius(arc_radius(*s.a, *s.b, *s.m), "sketch arc radius");
        }
    if (k.sketch)
      for (const EntityLink& e : k.sketch->entities) check_source(c, e.srcM);
  }
  void operator()(const Sketch3d& k) { c.points(k.points, "3D sketch point"); }
  void operator()(const Extrude& k) {
    c.length(k.distance, "extrusion distance")
        .length(k.distance2, "second extrusion distance")
        .angle(k.taper, kMostTurn, "taper angle");
  }
  void operator()(const Revolve& k) { c.angle(k.angle, kMostTurn, "revolution angle"); }
  void operator()(const Loft&) {}
  void operator()(const Sweep&) {}
  void operator()(const Patch&) {}
  void operator()(const Stitch& k) { c.length(k.tolerance, "stitch tolerance"); }
  void operator()(const Pipe& k) { c.length(k.diameter, "pipe diameter").length(k.thickness, "pipe wall thickness"); }
  // Turns are a count and not a length, so they only have to be finite.
  void operator()(const Coil& k) { c.length(k.pitch, "coil pitch").number(k.turns, "coil turns"); }
  void operator()(const Rib& k) { c.length(k.thickness, "rib thickness"); }
  void operator()(const Emboss& k) { c.length(k.depth, "emboss depth"); }
  void operator()(const Derive&) {}
  void operator()(const Fillet& k) {
    check_refs(c, k.edges, "picked edge");
    c.length(k.radius, "fillet radius");
  }
  void operator()(const Chamfer& k) {
    check_refs(c, k.edges, "picked edge");
    c.length(k.distance, "chamfer distance");
  }
  void operator()(const Shell& k) {
    check_refs(c, k.faces, "picked face");
    c.length(k.thickness, "shell thickness");
  }
  void operator()(const Draft& k) {
    check_refs(c, k.faces, "picked face");
    // With nothing picked the arm says so; a direction is asked for only when there is a face to draft.
    if (k.faces.empty()) return;
    // The draft angle uses the open range, so an angle of exactly kMostLean is refused.
    c.direction(k.pull, "draft pull direction", "draft pull direction has no length")
        .angle(k.angle, kMostLean, "draft angle", /*open=*/true)
        .point(k.fixedOrigin, "draft fixed plane point")
        .direction(k.fixedNormal, "draft fixed plane normal", "draft fixed plane normal has no length");
  }
  void operator()(const Thread& k) {
    c.point(k.origin, "thread origin")
        .direction(k.axis, "thread axis", "thread axis has no direction")
        .length(k.radius, "thread radius")
        .length(k.pitch, "thread pitch")
        .length(k.length, "thread length");
  }
  void operator()(const Split& k) {
    c.point(k.origin, "split plane point")
        .direction(k.normal, "split plane normal", "split plane normal has no length");
  }
  void operator()(const Combine&) {}
  void operator()(const MoveBody& k) {
    // Each component is checked as a length, so the message speaks of a move that is too long and
    // not of a point too far out.
    for (double t : k.translate) c.length(t, "body move");
    // The axis may be zero, because a body that is only translated leaves it at its default.
    c.vector(k.rotateAxis, "rotation axis")
        .point(k.rotateOrigin, "rotation origin")
        .angle(k.angle, kMostRotation, "rotation angle");
  }
  void operator()(const Thicken& k) {
    check_refs(c, k.faces, "picked face");
    c.length(k.distance, "thicken distance");
  }
  void operator()(const DeleteFace& k) { check_refs(c, k.faces, "picked face"); }
  void operator()(const Hole& k) {
    c.points(k.positions, "hole position");
    // A sketch's hole takes its direction from the sketch's plane.
    if (!k.sketch) c.direction(k.normal, "hole direction", "hole direction has no length");
    // Counterbore and countersink sizes are checked whatever the hole type; where they were not
    // given they hold defaults.
    c.length(k.diameter, "hole diameter")
        .length(k.depth, "hole depth")
        .length(k.cbDiameter, "counterbore diameter")
        .length(k.cbDepth, "counterbore depth")
        .length(k.csDiameter, "countersink diameter")
        .angle(k.csAngle, kMostRotation, "countersink angle");
    // A tap too long for its pitch is refused by its turns, and one whose pitch is longer than the hole is not cut.
    if (k.tap) c.number(k.tap->pitch, "tap pitch").number(k.tap->length, "tap length");
  }
  void operator()(const Mirror& k) { c.point(k.origin, "mirror plane point").vector(k.normal, "mirror plane normal"); }
  // The products bound the whole run of copies, not just one step: a spacing of 50 with a count of
  // 4 is tested as 200. An unused second direction, with count 1 and spacing 0, gives 0 and
  // passes.
  void operator()(const PatternRect& k) {
    c.vector(k.dir1, "pattern direction").length(k.spacing1, "pattern spacing").length(k.spacing2, "pattern spacing");
    if (k.dir2) c.vector(*k.dir2, "pattern direction");
    // Spacing times count is where the last copy lands; the arm itself refuses counts past the most instances.
    if (k.count1 <= kMostInstances && k.count2 <= kMostInstances)
      c.length(k.spacing1 * static_cast<double>(k.count1), "pattern length")
          .length(k.spacing2 * static_cast<double>(k.count2), "pattern length");
  }
  void operator()(const PatternCirc& k) {
    c.point(k.origin, "pattern axis origin")
        .direction(k.axis, "pattern axis", "pattern axis has no direction")
        .angle(k.angle, kMostTurn, "pattern angle");
  }
  void operator()(const PatternSketch&) {}
  void operator()(const Import&) {}
  void operator()(const MeshSolid&) {}
  void operator()(const Form& k) { c.points(k.verts, "form point"); }
  void operator()(const SmFace& k) {
    c.length(k.thickness, "sheet thickness").length(k.bendRadius, "bend radius").number(k.kFactor, "k-factor");
  }
  void operator()(const SmFlange& k) {
    // Wraps the single edge in a one-element list to share the check for lists of picks.
    check_refs(c, {k.edge}, "picked edge");
    c.angle(k.angle, kMostTurn, "flange angle").length(k.length, "flange length");
    if (k.bendRadius) c.length(*k.bendRadius, "bend radius");
  }
  void operator()(const SmContour& k) {
    c.length(k.width, "contour flange width")
        .length(k.thickness, "sheet thickness")
        .length(k.bendRadius, "bend radius")
        .number(k.kFactor, "k-factor");
  }
  void operator()(const SmLoft& k) { c.length(k.thickness, "sheet thickness"); }
  void operator()(const SmCut&) {}
  void operator()(const WorkPlane& k) {
    check_source(c, k.baseSrc);
    check_source(c, k.axisSrc);
  }
  void operator()(const WorkAxis& k) {
    for (const WorkRef& r : k.refs) check_source(c, r.src);
  }
  void operator()(const WorkPoint&) {}
  void operator()(const Ucs&) {}
};

}  // namespace

Result<void> check_feature_numbers(const Kind& kind) {
  NumberCheck c;
  // The visitor is a temporary, but its findings land in `c`, which is read on the next line.
  std::visit(Numbers{c}, kind);
  return c.result();
}

// The positions are a flat run of x, y, z, so the index divided by 3 names the vertex: a bad value
// at index 7 belongs to vertex 2.
Result<void> check_mesh_numbers(const MeshData& mesh) {
  // A coordinate that is not a number is the mesh reader's to name, with its vertex.
  for (std::size_t i = 0; i < mesh.positions.size(); ++i)
    if (std::isfinite(mesh.positions[i]) && std::abs(mesh.positions[i]) > kReach)
      return fail("mesh vertex " + std::to_string(i / 3) + " lies more than " + power_text(kReach) +
                  " mm from the origin");
  return {};
}

Result<void> check_view_numbers(const ViewReq& view) {
  NumberCheck c;
  c.direction(view.dir, "view direction", "view direction has no length")
      .direction(view.x, "view x direction", "view x direction has no length");
  if (view.section) c.point(view.section->origin, "section point");
  // The comparison below needs two true unit vectors, and unit_direction gives those only for
  // directions that passed, so a failure has to return here.
  if (!c.ok()) return c.result();
  const Vec3 d = unit_direction(view.dir), x = unit_direction(view.x);
  const Vec3 across{d[1] * x[2] - d[2] * x[1], d[2] * x[0] - d[0] * x[2], d[0] * x[1] - d[1] * x[0]};
  // For unit vectors the length of the cross product is the sine of the angle between them, so the
  // test does not depend on how long the inputs were. It refuses opposite directions too: (0,0,1)
  // with (0,0,-5) gives 0.
  if (std::hypot(across[0], across[1], across[2]) < 1e-9) return fail("view x direction runs along the view direction");
  return {};
}

Result<void> check_instance_numbers(const std::array<double, 12>& m) {
  // Entries 3, 7 and 11 are the translation, the last column of a 3 by 4 matrix stored row by row.
  // The negated comparison also refuses NaN, which a plain "greater than" would let through.
  for (std::size_t i : {3, 7, 11})
    if (!(std::abs(m[i]) <= kReach))
      return fail("moves the part more than " + power_text(kReach) + " mm from the origin");
  // The other nine entries turn and scale the part. Each is bounded by itself, with kReach serving
  // as a plain factor here and not as millimetres.
  for (std::size_t i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
    if (!(std::abs(m[i]) <= kReach)) return fail("scales the part more than " + power_text(kReach) + " times");
  return {};
}

}  // namespace korvel::limits
