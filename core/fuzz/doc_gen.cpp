// Small structured kernel documents for fuzzing the rebuild.
#include "doc_gen.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace korvel::fuzz {
namespace {

using Pt = std::array<double, 2>;

class Gen {
 public:
  explicit Gen(std::uint64_t seed) : rng_(seed) {}

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  // Mostly ordinary sizes; now and then one of the numbers that break kernels.
  double length() {
    static constexpr double odd[] = {0, 1e-9, 1e-7, 1e-5, 1e-4, 1e-3, 0.5, 1e4, 1e6, -1, -10, 1e9};
    if (chance(0.12)) return odd[pick(std::size(odd))];
    return std::round(uniform(0.5, 60) * 4) / 4;
  }
  double coordinate() {
    if (chance(0.08)) return length() * (chance(0.5) ? 1 : -1);
    return std::round(uniform(-40, 40) * 2) / 2;
  }
  Pt point() { return {coordinate(), coordinate()}; }
  // A point already used in this sketch, so curves meet, overlap and repeat.
  Pt used_point() {
    if (points_.empty() || chance(0.5)) points_.push_back(point());
    return points_[static_cast<std::size_t>(pick(static_cast<int>(points_.size())))];
  }
  void new_sketch() { points_.clear(); }

 private:
  std::mt19937_64 rng_;
  std::vector<Pt> points_;
};

void num(std::string& o, double v) {
  char buf[40];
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
  num(o, g.uniform(-4, 4));
  return {o + '}'};
}

std::vector<std::string> polygon(Gen& g) {
  const int n = 3 + g.pick(6);
  std::vector<Pt> p;
  for (int i = 0; i < n; ++i) p.push_back(g.used_point());
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(line(p[i], p[(i + 1) % n]));
  return out;
}

// Two lines joined by half circles; the arcs' middle points may be off or on the line.
std::vector<std::string> slot(Gen& g) {
  const Pt a = g.used_point();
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
  const double bulge = g.chance(0.1) ? 0 : r;
  return {line(a, b), arc(b, c, {b[0] + bulge, b[1] + r}), line(c, d), arc(d, a, {a[0] - bulge, a[1] + r})};
}

std::vector<std::string> spline(Gen& g) {
  const int n = 2 + g.pick(6);
  std::string o = g.chance(0.5) ? R"({"k":"spline","pts":[)" : R"({"k":"spline","poles":[)";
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
  if (g.chance(0.15)) return {g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)};
  return axes[g.pick(std::size(axes))];
}

struct Doc {
  std::string text;
  int sketches = 0;
  int features = 0;
  std::vector<int> regions;  // per sketch
  std::vector<int> lines;    // geom lines per sketch
  bool first = true;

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
  std::array<double, 3> x = {1, 0, 0};
  if (g.chance(0.02))
    x = normal;  // no x direction across the normal
  else if (std::abs(normal[0]) > 0.9)
    x = {0, 1, 0};
  pt3(o, {g.chance(0.8) ? 0 : g.coordinate(), g.chance(0.8) ? 0 : g.coordinate(), z});
  o += R"(,"xDir":)";
  pt3(o, x);
  o += R"(,"normal":)";
  pt3(o, normal);
  o += R"(},"geom":[)";
  const int lines = g.pick(3);
  for (int i = 0; i < lines; ++i) {
    if (i) o += ',';
    o += R"({"id":"g)" + std::to_string(i) + R"(",)" + line(g.used_point(), g.used_point()).substr(1);
  }
  o += R"(],"regions":[)";
  const int regions = g.pick(4);
  for (int r = 0; r < regions; ++r) {
    if (r) o += ',';
    o += R"({"loops":[)";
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

std::string sketch_ref(Gen& g, const Doc& d) {
  if (d.sketches == 0 || g.chance(0.03)) return "\"nope\"";
  return "\"s" + std::to_string(g.pick(d.sketches)) + "\"";
}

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
    num(o, g.chance(0.8) ? tapers[g.pick(std::size(tapers))] : g.uniform(-60, 60));
  }
  if (g.chance(0.2)) o += R"(,"regions":[)" + std::to_string(g.pick(3)) + "]";
  return o + common(g) + '}';
}

std::string revolve_feature(Gen& g, Doc& d) {
  static constexpr double angles[] = {360, 180, 90, 0, 1e-9, -90, 720, 359.999};
  std::string o = R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"revolve","sketch":)" + sketch_ref(g, d);
  o += R"(,"axis":"g)" + std::to_string(g.pick(3)) + "\"";
  o += R"(,"angle":)";
  num(o, g.chance(0.7) ? angles[g.pick(std::size(angles))] : g.uniform(-400, 400));
  if (g.chance(0.2)) o += R"(,"reverse":true)";
  return o + common(g) + '}';
}

std::string loft_feature(Gen& g, Doc& d) {
  std::string o = R"({"id":"f)" + std::to_string(d.features++) + R"(","type":"loft","sections":[)";
  const int n = 1 + g.pick(4);
  std::string last;
  for (int i = 0; i < n; ++i) {
    std::string ref = (i && g.chance(0.25)) ? last : sketch_ref(g, d);  // a section twice in a row
    last = ref;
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
  pt3(o, {g.coordinate(), g.coordinate(), g.coordinate()});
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
  num(o, g.chance(0.8) ? 1 + g.pick(5) : g.length());
  if (g.chance(0.3)) o += R"(,"clockwise":true)";
  return o + common(g, /*solid_only=*/true) + '}';
}

}  // namespace

std::string random_document(std::uint64_t seed) {
  Gen g(seed);
  Doc d;
  const int count = 2 + g.pick(6);
  for (int i = 0; i < count; ++i) {
    const int kind = (i == 0 || d.sketches == 0) ? 0 : g.pick(12);
    std::string f;
    switch (kind) {
      case 0:
      case 1:
      case 2:
        f = sketch_feature(g, d);
        break;
      case 3:
      case 4:
      case 5:
        f = extrude_feature(g, d);
        break;
      case 6:
        f = revolve_feature(g, d);
        break;
      case 7:
        f = loft_feature(g, d);
        break;
      case 8:
        f = sweep_feature(g, d);
        break;
      case 9:
        f = pipe_feature(g, d);
        break;
      case 10:
        f = coil_feature(g, d);
        break;
      default:
        f = thread_feature(g, d);
        break;
    }
    if (g.chance(0.05)) f.insert(f.size() - 1, R"(,"suppressed":true)");
    d.add(f);
  }
  return R"({"features":[)" + d.text + "]}";
}

}  // namespace korvel::fuzz
