// Small structured kernel documents for fuzzing the rebuild.
#include "doc_gen.h"

#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <random>
#include <vector>

namespace korvel::fuzz {
namespace {

using Pt = std::array<double, 2>;

// Turns a seed into the JSON text of a feature document and, separately, a list of views. One
// generator object carries the random engine and the points of the current sketch, and the makers
// draw from it in turn, so adding, dropping or reordering a draw changes what follows for the same
// seed. Each maker returns one finished JSON object, while a shared document record counts
// sketches and features so that later makers can refer to ids already handed out. The document
// function picks makers from a weighted table and joins their results.
class Gen {
 public:
  explicit Gen(std::uint64_t seed) : rng_(seed) {}

  // The draw lies in [0, 1), so a p of 0 is never true and a p of 1 always is. Either way one draw
  // is spent.
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  // The distribution includes both its ends, hence n - 1. n must be at least 1, so callers with a
  // list that may be empty have to check it first.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  // Numbers far outside any model (and the smallest ones a double holds), which crashed the kernel or ran
  // it past its time limit; every numeric field draws one of them now and then.
  double hostile() {
    static constexpr double huge[] = {1e300, -1e300, 1e-300, -1e-300, 1e15,  -1e15, 0,
                                      1e12,  -1e12,  1e13,   5e-324,  1e308, 1e9};
    return huge[pick(std::size(huge))];
  }
  // Mostly ordinary sizes; now and then one of the numbers that break kernels.
  double length() {
    static constexpr double odd[] = {0, 1e-9, 1e-7, 1e-5, 1e-4, 1e-3, 0.5, 1e4, 1e6, -1, -10, 1e9};
    // The second test sees just what the first let through: about 3% hostile, 11.6% from the odd
    // list and 85.4% ordinary.
    if (chance(0.03)) return hostile();
    if (chance(0.12)) return odd[pick(std::size(odd))];
    // Rounds to quarters, so 7.13 becomes 7.25. The coarse grid makes separate draws agree often,
    // which gives equal sizes and touching edges.
    return std::round(uniform(0.5, 60) * 4) / 4;
  }
  double coordinate() {
    if (chance(0.02)) return hostile();
    // This branch can still yield a hostile number, because length() draws them too. A negative
    // length may also have its sign turned back, as -10 * -1 gives 10.
    if (chance(0.08)) return length() * (chance(0.5) ? 1 : -1);
    return std::round(uniform(-40, 40) * 2) / 2;
  }
  // Degrees: usual angles, out-of-range ones and hostile ones.
  double angle(std::initializer_list<double> usual) {
    if (chance(0.06)) return hostile();
    // An initializer_list has no index operator, so the entry is reached through begin(). The list
    // must hold at least one angle for pick() to have a range.
    if (chance(0.7)) return usual.begin()[pick(static_cast<int>(usual.size()))];
    return uniform(-400, 400);
  }
  Pt point() { return {coordinate(), coordinate()}; }
  // A point already used in this sketch, so curves meet, overlap and repeat.
  Pt used_point() {
    // The first call in a sketch always adds a point, so the pick below has something to choose
    // from. A point just added is not necessarily the one returned: with four stored, it comes
    // back one time in four.
    if (points_.empty() || chance(0.5)) points_.push_back(point());
    return points_[static_cast<std::size_t>(pick(static_cast<int>(points_.size())))];
  }
  // Points would otherwise carry over from one sketch to the next; sketch_feature calls this
  // before it draws any geometry.
  void new_sketch() { points_.clear(); }

 private:
  std::mt19937_64 rng_;
  std::vector<Pt> points_;
};

void num(std::string& o, double v) {
  char buf[40];
  // to_chars writes the shortest text that reads back as the same double and ignores the locale,
  // so the decimal sign stays a point. That text takes at most 24 characters, well within the
  // buffer.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  o.append(buf, r.ptr);
}
void pt(std::string& o, const Pt& p) {
  o += '[';
  num(o, p[0]);
  o += ',';
  num(o, p[1]);
  o += ']';
}
void pt3(std::string& o, const std::array<double, 3>& p) {
  o += '[';
  num(o, p[0]);
  o += ',';
  num(o, p[1]);
  o += ',';
  num(o, p[2]);
  o += ']';
}

// The result is a complete object whose first character is the opening brace. sketch_feature
// relies on that when it puts an id in front.
std::string line(const Pt& a, const Pt& b) {
  std::string o = R"({"k":"line","a":)";
  pt(o, a);
  o += R"(,"b":)";
  pt(o, b);
  return o + '}';
}

std::vector<std::string> rect(Gen& g) {
  const Pt a = g.used_point();
  const double w = g.length(), h = g.chance(0.2) ? w : g.length();
  // From a = (2, 3) with w = 5 and h = 4 the corners are (7, 3), (7, 7) and (2, 7). Neighbouring
  // lines print the same corner values, so the outline closes exactly. A zero length collapses it
  // and a negative one flips its direction.
  const Pt b{a[0] + w, a[1]}, c{a[0] + w, a[1] + h}, d{a[0], a[1] + h};
  return {line(a, b), line(b, c), line(c, d), line(d, a)};
}

std::vector<std::string> circle(Gen& g) {
  std::string o = R"({"k":"circle","c":)";
  pt(o, g.used_point());
  o += R"(,"r":)";
  num(o, g.length());
  return {o + '}'};
}

std::vector<std::string> ellipse(Gen& g) {
  std::string o = R"({"k":"ellipse","c":)";
  pt(o, g.used_point());
  o += R"(,"r":)";
  num(o, g.length());
  o += R"(,"r2":)";
  num(o, g.length());
  o += R"(,"rot":)";
  // Five times in a hundred the rotation is a hostile number, otherwise it lies between -4 and 4.
  num(o, g.chance(0.05) ? g.hostile() : g.uniform(-4, 4));
  return {o + '}'};
}

std::vector<std::string> polygon(Gen& g) {
  const int n = 3 + g.pick(6);
  std::vector<Pt> p;
  // Three to eight corners come from the shared points, so one may repeat and give a side of no
  // length, and sides may cross each other.
  for (int i = 0; i < n; ++i) p.push_back(g.used_point());
  std::vector<std::string> out;
  // The remainder leads the last corner back to the first: with n = 3 the sides are 0-1, 1-2 and
  // 2-0.
  for (int i = 0; i < n; ++i) out.push_back(line(p[i], p[(i + 1) % n]));
  return out;
}

// Two lines joined by half circles; the arcs' middle points may be off or on the line.
std::vector<std::string> slot(Gen& g) {
  const Pt a = g.used_point();
  // r is half of a drawn length, so the distance 2 * r between the two lines is itself a value
  // length() can give.
  const double len = g.length(), r = g.length() / 2;
  const Pt b{a[0] + len, a[1]}, c{a[0] + len, a[1] + 2 * r}, d{a[0], a[1] + 2 * r};
  auto arc = [&](const Pt& s, const Pt& e, const Pt& m) {
    std::string o = R"({"k":"arc","a":)";
    pt(o, s);
    o += R"(,"b":)";
    pt(o, e);
    o += R"(,"m":)";
    pt(o, m);
    return o + '}';
  };
  // With a = (0, 0), len = 10 and r = 2, the right arc runs from (10, 0) to (10, 4) through (12,
  // 2), a half circle. A bulge of 0 moves that middle point to (10, 2), in line with both ends.
  const double bulge = g.chance(0.1) ? 0 : r;
  return {line(a, b), arc(b, c, {b[0] + bulge, b[1] + r}), line(c, d), arc(d, a, {a[0] - bulge, a[1] + r})};
}

std::vector<std::string> spline(Gen& g) {
  const int n = 2 + g.pick(6);
  std::string o = g.chance(0.5) ? R"({"k":"spline","pts":[)" : R"({"k":"spline","poles":[)";
  // Kept aside because used_point() may return another point on each call, and closing the curve
  // below needs exactly this one.
  Pt first = g.used_point();
  for (int i = 0; i < n; ++i) {
    if (i) o += ',';
    pt(o, i == 0 ? first : g.used_point());
  }
  if (g.chance(0.6)) {  // closed on itself
    o += ',';
    pt(o, first);
  }
  return {o + "]}"};
}

// Each result is the list of segments of one loop. Rectangles take two of the seven numbers;
// circles, ellipses and splines come back as a single segment.
std::vector<std::string> loop(Gen& g) {
  switch (g.pick(7)) {
    case 0:
    case 1:
      return rect(g);
    case 2:
      return circle(g);
    case 3:
      return polygon(g);
    case 4:
      return slot(g);
    case 5:
      return ellipse(g);
    default:
      return spline(g);
  }
}

std::array<double, 3> direction(Gen& g) {
  static constexpr std::array<double, 3> axes[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  if (g.chance(0.02)) return {0, 0, 0};
  // The three components are drawn inside braces, which C++ evaluates from left to right, so x, y
  // and z take their draws in a fixed order. This path can give a direction of any length up to
  // the square root of 3, not just unit ones.
  std::array<double, 3> d = g.chance(0.15) ? std::array<double, 3>{g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)}
                                           : axes[g.pick(std::size(axes))];
  // A valid direction written at a scale whose square under- or overflows.
  if (g.chance(0.06)) {
    const double scale = g.chance(0.5) ? 1e-300 : 1e300;
    for (double& c : d) c *= scale;
  }
  return d;
}

std::array<double, 3> point3(Gen& g) { return {g.coordinate(), g.coordinate(), g.coordinate()}; }

// The sketch and feature counters serve both as the next free number and as the upper bound for
// references to earlier ones. Sketches are named s0, s1 and so on, other features f0, f1 and so
// on, each from its own counter.
struct Doc {
  std::string text;
  int sketches = 0;
  int features = 0;
  std::vector<int> regions;  // per sketch
  std::vector<int> lines;    // geom lines per sketch
  bool first = true;

  // Expects a complete object without a comma, since the separator is written here ahead of all
  // features but the first.
  void add(const std::string& feature) {
    text += first ? "" : ",";
    text += feature;
    first = false;
  }
};

std::string sketch_feature(Gen& g, Doc& d) {
  g.new_sketch();
  const int id = d.sketches++;
  std::string o = R"({"id":"s)" + std::to_string(id) + R"(","type":"sketch","plane":{"origin":)";
  const double z = g.chance(0.3) ? 0 : g.coordinate();
  const std::array<double, 3> normal = direction(g);
  // The x direction must not run along the normal, or the two span no plane. A normal of (1, 0, 0)
  // therefore switches it to (0, 1, 0), while (0, 0, 1) leaves it as it is.
  std::array<double, 3> x = {1, 0, 0};
  if (g.chance(0.02))
    x = normal;  // no x direction across the normal
  else if (std::abs(normal[0]) > 0.9)
    x = {0, 1, 0};
  pt3(o, {g.chance(0.8) ? 0 : g.coordinate(), g.chance(0.8) ? 0 : g.coordinate(), z});
  if (g.chance(0.03)) {
    // Each component draws its own scale. When x is a plain axis the zeros stay zero, so the
    // direction holds and just its length becomes extreme.
    for (double& c : x) c *= g.chance(0.5) ? 1e-300 : 1e300;
  }
  o += R"(,"xDir":)";
  pt3(o, x);
  o += R"(,"normal":)";
  pt3(o, normal);
  o += R"(},"geom":[)";
  // At most two lines are written, g0 and g1. Other makers also ask for g2, which no sketch here
  // contains.
  const int lines = g.pick(3);
  for (int i = 0; i < lines; ++i) {
    if (i) o += ',';
    // Cutting the first character removes the brace of the line's own object, so that its members
    // follow the id: {"id":"g0","k":"line", and so on.
    o += R"({"id":"g)" + std::to_string(i) + R"(",)" + line(g.used_point(), g.used_point()).substr(1);
  }
  o += R"(],"regions":[)";
  const int regions = g.pick(4);
  for (int r = 0; r < regions; ++r) {
    if (r) o += ',';
    o += R"({"loops":[)";
    // One loop in most regions; two or three come up together in about 27 of 100.
    const int loops = 1 + (g.chance(0.4) ? g.pick(3) : 0);
    for (int l = 0; l < loops; ++l) {
      if (l) o += ',';
      o += '[';
      const auto segs = loop(g);
      for (std::size_t s = 0; s < segs.size(); ++s) o += (s ? "," : "") + segs[s];
      o += ']';
    }
    o += "]}";
  }
  d.regions.push_back(regions);
  d.lines.push_back(lines);
  return o + "]}";
}

// Returns the id with its quotes. The count is tested first because pick() cannot take 0, and the
// unknown name also stands in 3% of the other cases.
std::string sketch_ref(Gen& g, const Doc& d) {
  if (d.sketches == 0 || g.chance(0.03)) return "\"nope\"";
  return "\"s" + std::to_string(g.pick(d.sketches)) + "\"";
}

// Starts with a comma, so it has to follow at least one member, and the caller still adds the
// closing brace. With solid_only set the surface flag is left out and its draw is not made either.
std::string common(Gen& g, bool solid_only = false) {
  static const char* ops[] = {"new", "join", "cut", "intersect"};
  std::string o = R"(,"operation":")" + std::string(ops[g.pick(4)]) + "\"";
  if (g.chance(0.1)) o += R"(,"body":)" + std::to_string(g.pick(3));
  if (!solid_only && g.chance(0.15)) o += R"(,"surface":true)";
  return o;
}

std::string extrude_feature(Gen& g, Doc& d) {
  static const char* directions[] = {"one", "symmetric", "two", "one", "both"};
  static constexpr double tapers[] = {0, 0, 3, -3, 5, -5, 10, 45, -45, 60, -60, 89.9, 1e-10};
  std::string o = R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"extrude","sketch":)" + sketch_ref(g, d);
  o += R"(,"distance":)";
  num(o, g.length());
  if (g.chance(0.4)) {
    o += R"(,"distance2":)";
    num(o, g.chance(0.3) ? 0 : g.length());
  }
  o += R"(,"direction":")" + std::string(directions[g.pick(5)]) + "\"";
  if (g.chance(0.1)) o += R"(,"through":true)";
  if (g.chance(0.2)) o += R"(,"reverse":true)";
  if (g.chance(0.4)) {
    o += R"(,"taper":)";
    // About 5% hostile, 76% from the table and 19% anywhere between -60 and 60.
    num(o, g.chance(0.05) ? g.hostile() : g.chance(0.8) ? tapers[g.pick(std::size(tapers))] : g.uniform(-60, 60));
  }
  // The index goes from 0 to 2 whatever the sketch holds. A sketch may have no region at all, so
  // the index can lie past its end.
  if (g.chance(0.2)) o += R"(,"regions":[)" + std::to_string(g.pick(3)) + "]";
  return o + common(g) + '}';
}

std::string revolve_feature(Gen& g, Doc& d) {
  static constexpr double angles[] = {360, 180, 90, 0, 1e-9, -90, 720, 359.999};
  std::string o = R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"revolve","sketch":)" + sketch_ref(g, d);
  o += R"(,"axis":"g)" + std::to_string(g.pick(3)) + "\"";
  o += R"(,"angle":)";
  num(o, g.chance(0.05) ? g.hostile() : g.chance(0.7) ? angles[g.pick(std::size(angles))] : g.uniform(-400, 400));
  if (g.chance(0.2)) o += R"(,"reverse":true)";
  return o + common(g) + '}';
}

std::string loft_feature(Gen& g, Doc& d) {
  std::string o = R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"loft","sections":[)";
  const int n = 1 + g.pick(4);
  std::string last;
  for (int i = 0; i < n; ++i) {
    // The test of i keeps the first section from repeating an empty reference, as last is filled
    // only after a section has been chosen.
    std::string ref = (i && g.chance(0.25)) ? last : sketch_ref(g, d);  // a section twice in a row
    last = ref;
    // The inner brackets build a std::string first; without them two character pointers would be
    // added, which does not compile.
    o += (i ? "," : "") + (R"({"sketch":)" + ref);
    if (g.chance(0.2)) o += R"(,"region":)" + std::to_string(g.pick(2));
    o += '}';
  }
  o += ']';
  if (g.chance(0.3)) o += R"(,"ruled":true)";
  return o + common(g) + '}';
}

std::string thread_feature(Gen& g, Doc& d) {
  std::string o =
      R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"thread","body":)" + std::to_string(g.pick(2));
  o += R"(,"origin":)";
  pt3(o, point3(g));
  o += R"(,"axis":)";
  pt3(o, direction(g));
  o += R"(,"radius":)";
  num(o, g.length());
  o += R"(,"pitch":)";
  num(o, g.chance(0.8) ? std::round(g.uniform(0.5, 3) * 4) / 4 : g.length());
  o += R"(,"length":)";
  num(o, g.length());
  if (g.chance(0.5)) o += R"(,"external":false)";
  if (g.chance(0.5)) o += R"(,"modeled":true)";
  return o + '}';
}

std::string path_ref(Gen& g, const Doc& d) {
  std::string o = R"({"sketch":)" + sketch_ref(g, d) + R"(,"geom":[)";
  const int n = g.pick(3);
  // The list may be empty or name the same line twice, as in ["g1","g1"].
  for (int i = 0; i < n; ++i) o += (i ? ",\"g" : "\"g") + std::to_string(g.pick(3)) + "\"";
  return o + "]}";
}

std::string sweep_feature(Gen& g, Doc& d) {
  std::string o = R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"sweep","sketch":)" + sketch_ref(g, d);
  o += R"(,"path":)" + path_ref(g, d);
  return o + common(g) + '}';
}

std::string pipe_feature(Gen& g, Doc& d) {
  std::string o = R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"pipe","path":)" + path_ref(g, d);
  o += R"(,"diameter":)";
  num(o, g.length());
  if (g.chance(0.5)) {
    o += R"(,"thickness":)";
    // Drawn apart from the diameter, so a diameter of 5 can meet a thickness of 10.
    num(o, g.length() / 4);
  }
  return o + common(g, /*solid_only=*/true) + '}';
}

std::string coil_feature(Gen& g, Doc& d) {
  std::string o = R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"coil","sketch":)" + sketch_ref(g, d);
  o += R"(,"axis":"g)" + std::to_string(g.pick(3)) + "\"";
  o += R"(,"pitch":)";
  num(o, g.length());
  o += R"(,"turns":)";
  // Whole turns from 1 to 5 in 80%, a hostile number in 4% and a length in 16%.
  num(o, g.chance(0.8) ? 1 + g.pick(5) : g.chance(0.2) ? g.hostile() : g.length());
  if (g.chance(0.3)) o += R"(,"clockwise":true)";
  return o + common(g, /*solid_only=*/true) + '}';
}

// Ends inside the open quotes of the type value. The caller must continue with the type's name and
// the closing quote, as in hole","body":0. The feature counts as used from here on.
std::string feature_id(Doc& d) { return R"({"id":"f)" + std::to_string(d.features++) + R"(","type":")"; }

// The name a pick resolved to, as the page stores it: the names the first features give their faces and
// edges, names of another version, the empty text and now and then text that names nothing of a model.
std::string element_name(Gen& g) {
  static const char* names[] = {"f0:end",
                                "f0:start",
                                "f1:end",
                                "<f0:end|f0:side:c0>",
                                "<f0:end|f0:side:r0l0s1>",
                                "f1/round(<f0:end|f0:side:c1>)",
                                "",
                                "f0/wall(0)",
                                "f2/leg",
                                "c0@1",
                                R"(\u00e9\"\\\n)",
                                "d0/f3",
                                "<f1:end|f1:side:c2>"};
  // The name goes between the quotes without any escaping, so an entry with quotes, backslashes or
  // line breaks must already be written in JSON's escaped form.
  return std::string("\"") + names[g.pick(static_cast<int>(std::size(names)))] + "\"";
}

// Picks on or near the usual first body (a plate about the origin), or anywhere.
std::string sub_ref(Gen& g) {
  // Body 0 comes up in about 93 of 100, since the wider pick can return it as well.
  std::string o = R"({"body":)" + std::to_string(g.chance(0.9) ? 0 : g.pick(3)) + R"(,"p":)";
  pt3(o, point3(g));
  if (g.chance(0.6)) {
    o += R"(,"d":)";
    pt3(o, direction(g));
  }
  if (g.chance(0.5)) o += R"(,"name":)" + element_name(g);
  return o + '}';
}

std::string sub_refs(Gen& g) {
  std::string o = "[";
  const int n = 1 + g.pick(3);
  for (int i = 0; i < n; ++i) o += (i ? "," : "") + sub_ref(g);
  return o + ']';
}

// Earlier feature ids for patterns and mirrors to repeat.
std::string feature_list(Gen& g, const Doc& d) {
  std::string o = "[";
  // The callers take their own id through feature_id first, so it is already counted here: a
  // mirror that became f2 can list f0, f1 or f2. Entries may also repeat.
  const int n = d.features == 0 ? 0 : 1 + g.pick(2);
  for (int i = 0; i < n; ++i) o += (i ? ",\"f" : "\"f") + std::to_string(g.pick(d.features)) + "\"";
  return o + ']';
}

// Writes the comma first, so the object must already hold a member. The name is copied as it
// stands.
void key(std::string& o, const char* name, double v) {
  o += ",\"";
  o += name;
  o += "\":";
  num(o, v);
}

void key3(std::string& o, const char* name, const std::array<double, 3>& v) {
  o += ",\"";
  o += name;
  o += "\":";
  pt3(o, v);
}

std::string hole_feature(Gen& g, Doc& d) {
  static const char* types[] = {"simple", "counterbore", "countersink"};
  std::string o = feature_id(d) + R"(hole","body":0,"positions":[)";
  const int n = 1 + g.pick(4);
  for (int i = 0; i < n; ++i) {
    if (i) o += ',';
    pt3(o, point3(g));
  }
  o += ']';
  if (g.chance(0.5)) {
    // One name per position; now and then one too few, which the reader refuses.
    o += R"(,"positionNames":[)";
    // With a single position the shortened list is empty rather than missing.
    const int names = g.chance(0.05) ? n - 1 : n;
    for (int i = 0; i < names; ++i) o += (i ? "," : "") + element_name(g);
    o += ']';
  }
  if (g.chance(0.2)) o += R"(,"sketch":)" + sketch_ref(g, d);
  key3(o, "normal", direction(g));
  key(o, "diameter", g.length());
  key(o, "depth", g.length());
  if (g.chance(0.3)) o += R"(,"through":true)";
  o += R"(,"holeType":")" + std::string(types[g.pick(3)]) + "\"";
  // The counterbore and countersink sizes are written for all three hole types, so a simple hole
  // carries them too.
  key(o, "cbDiameter", g.length());
  key(o, "cbDepth", g.length());
  key(o, "csDiameter", g.length());
  key(o, "csAngle", g.angle({90, 82, 120, 0, 180}));
  if (g.chance(0.5)) o += R"(,"drillPoint":true)";
  if (g.chance(0.2)) {
    o += R"(,"tap":{"pitch":)";
    num(o, g.length() / 10);
    o += R"(,"length":)";
    num(o, g.length());
    o += R"(,"modeled":true})";
  }
  return o + '}';
}

// A dress-up of picked edges or faces with one size.
std::string picked_feature(Gen& g, Doc& d, const char* type, const char* picks, const char* size, double scale) {
  // The type's name lands in the quotes that feature_id left open, which gives
  // {"id":"f2","type":"fillet","edges":[ and so on.
  std::string o = feature_id(d) + type + R"(",")" + picks + R"(":)" + sub_refs(g);
  // The scale brings ordinary lengths down to dress-up sizes: 12 * 0.125 is a radius of 1.5, and
  // the ordinary range becomes 0.0625 to 7.5.
  key(o, size, g.length() * scale);
  return o + '}';
}

std::string dressup_feature(Gen& g, Doc& d) {
  switch (g.pick(5)) {
    case 0:
      return picked_feature(g, d, "fillet", "edges", "radius", 0.125);
    case 1:
      return picked_feature(g, d, "chamfer", "edges", "distance", 0.125);
    case 2:
      return picked_feature(g, d, "shell", "faces", "thickness", 0.125);
    case 3: {
      std::string o = feature_id(d) + R"(draft","faces":)" + sub_refs(g);
      key3(o, "pull", direction(g));
      key(o, "angle", g.angle({3, -3, 10, 0, 89.99, 90}));
      key3(o, "fixedOrigin", point3(g));
      key3(o, "fixedNormal", direction(g));
      return o + '}';
    }
    default:
      return picked_feature(g, d, "thicken", "faces", "distance", 0.25);
  }
}

std::string body_feature(Gen& g, Doc& d) {
  // Each case has its own braces because a jump past the initialisation of o into a later case
  // would not compile.
  switch (g.pick(5)) {
    case 0: {
      std::string o = feature_id(d) + R"(split","body":0)";
      key3(o, "origin", point3(g));
      key3(o, "normal", direction(g));
      return o + '}';
    }
    case 1: {
      std::string o = feature_id(d) + R"(mirror","body":0)";
      key3(o, "origin", point3(g));
      key3(o, "normal", direction(g));
      if (g.chance(0.5)) o += R"(,"features":)" + feature_list(g, d);
      return o + '}';
    }
    case 2: {
      std::string o = feature_id(d) + R"(moveBody","body":0)";
      key3(o, "translate", point3(g));
      key3(o, "rotateAxis", direction(g));
      key3(o, "rotateOrigin", point3(g));
      key(o, "angle", g.angle({90, 45, -30, 0, 720}));
      if (g.chance(0.3)) o += R"(,"copy":true)";
      return o + '}';
    }
    case 3: {
      std::string o = feature_id(d) + R"(patternRect","body":0)";
      if (g.chance(0.5)) o += R"(,"features":)" + feature_list(g, d);
      key3(o, "dir1", direction(g));
      o += R"(,"count1":)" + std::to_string(1 + g.pick(4));
      key(o, "spacing1", g.length());
      // The second direction, its count and its spacing come together or not at all.
      if (g.chance(0.4)) {
        key3(o, "dir2", direction(g));
        o += R"(,"count2":)" + std::to_string(1 + g.pick(3));
        key(o, "spacing2", g.length());
      }
      return o + '}';
    }
    default: {
      std::string o = feature_id(d) + R"(patternCirc","body":0)";
      if (g.chance(0.5)) o += R"(,"features":)" + feature_list(g, d);
      key3(o, "origin", point3(g));
      key3(o, "axis", direction(g));
      o += R"(,"count":)" + std::to_string(1 + g.pick(5));
      key(o, "angle", g.angle({360, 180, 90, -90, 0, 720}));
      return o + '}';
    }
  }
}

std::string sheet_feature(Gen& g, Doc& d) {
  if (g.chance(0.5)) {
    std::string o = feature_id(d) + R"(smFace","sketch":)" + sketch_ref(g, d);
    key(o, "thickness", g.length() / 10);
    key(o, "bendRadius", g.length() / 10);
    // Nine in ten keep the usual factor, so that the drawn thickness and radius decide the
    // outcome; the rest are hostile.
    key(o, "kFactor", g.chance(0.9) ? 0.44 : g.hostile());
    return o + '}';
  }
  std::string o = feature_id(d) + R"(smFlange","edge":)" + sub_ref(g);
  key(o, "angle", g.angle({90, -90, 45, 180, 0, 135}));
  key(o, "length", g.length());
  if (g.chance(0.4)) key(o, "bendRadius", g.length() / 10);
  return o + '}';
}

}  // namespace

// A list of one to three drawing views, read by the fuzzer after the rebuild: directions that are
// zero, tiny, huge or along their x direction, and section points anywhere.
std::string random_views(std::uint64_t seed) {
  // Changing the seed gives the views a random stream of their own. With the plain seed they would
  // repeat the draws that shaped the document.
  Gen g(seed ^ 0x9e3779b97f4a7c15ull);
  std::string o = "[";
  const int n = 1 + g.pick(3);
  for (int i = 0; i < n; ++i) {
    o += i ? "," : "";
    const auto dir = direction(g);
    o += R"({"dir":)";
    pt3(o, dir);
    o += R"(,"x":)";
    // dir is kept in a variable so that it can be written a second time here, which leaves the
    // view without an x direction across it.
    pt3(o, g.chance(0.05) ? dir : direction(g));
    if (g.chance(0.3)) {
      o += R"(,"section":{"origin":)";
      pt3(o, point3(g));
      o += '}';
    }
    o += '}';
  }
  return o + ']';
}

std::string random_document(std::uint64_t seed) {
  Gen g(seed);
  Doc d;
  const int count = 2 + g.pick(6);
  for (int i = 0; i < count; ++i) {
    // The numbers are positions in kMakers: 0 must stay a sketch and 3 an extrusion, and 17 must
    // equal the table's length. The first feature is always a sketch, so the others have one to
    // refer to, and the second is an extrusion at least 60% of the time.
    const int kind = (i == 0 || d.sketches == 0) ? 0 : (i == 1 && g.chance(0.6)) ? 3 : g.pick(17);
    // Weighted by repetition: sketches and extrusions come up three times as often as the rest.
    using Maker = std::string (*)(Gen&, Doc&);
    static constexpr Maker kMakers[] = {
        sketch_feature,  sketch_feature,  sketch_feature, extrude_feature, extrude_feature, extrude_feature,
        revolve_feature, loft_feature,    sweep_feature,  pipe_feature,    coil_feature,    thread_feature,
        hole_feature,    dressup_feature, body_feature,   sheet_feature,   sheet_feature};
    std::string f = kMakers[kind](g, d);
    // The member goes in just before the last character, which works because all makers end their
    // text with the closing brace.
    if (g.chance(0.05)) f.insert(f.size() - 1, R"(,"suppressed":true)");
    d.add(f);
  }
  return R"({"features":[)" + d.text + "]}";
}

}  // namespace korvel::fuzz
