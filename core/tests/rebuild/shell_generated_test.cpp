// A seeded table of shells through the whole rebuild: blocks, trays, plates, ribs, holes, L parts and rounded
// boxes, with walls from 0.01 mm to past the largest section and one to three faces open. Each shell is refused,
// or equal to the closed form of its cavity within 1e-6 and valid after a STEP round trip; none is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shell_walls.h"

namespace korvel {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCorner = 1 - kPi / 4;  // a square less its inscribed quarter disc, per unit of its side squared

struct GeneratedShell {
  std::string label;
  std::vector<std::string> features;
  std::optional<double> volume;  // of the right shell; none: the wall leaves no cavity, so only a refusal is right
};

// The integral of the half chord sqrt(r^2 - u^2) from 0 to u.
double half_chord_integral(double u, double r) {
  u = std::clamp(u, -r, r);
  return 0.5 * (u * std::sqrt(r * r - u * u) + r * r * std::asin(u / r));
}

// The area of the rectangle [x0, x1] x [y0, y1] inside the disc of radius r about (cx, cy), exactly: between the
// places where the disc's rim crosses the rectangle's sides, the covered height is a sum of constants and half chords.
double rect_in_disc(double x0, double x1, double y0, double y1, double cx, double cy, double r) {
  std::vector<double> cuts = {x0, x1, cx - r, cx + r};
  for (double y : {y0, y1})
    if (std::abs(y - cy) < r) {
      const double h = std::sqrt(r * r - (y - cy) * (y - cy));
      cuts.push_back(cx - h);
      cuts.push_back(cx + h);
    }
  std::sort(cuts.begin(), cuts.end());
  double area = 0;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double p = std::max(cuts[i], x0), q = std::min(cuts[i + 1], x1);
    if (!(q > p) || p < cx - r || q > cx + r) continue;
    const double m = 0.5 * (p + q), h = std::sqrt(std::max(r * r - (m - cx) * (m - cx), 0.0));
    const bool top_on_rim = cy + h<y1, bottom_on_rim = cy - h> y0;
    const double top = top_on_rim ? cy + h : y1, bottom = bottom_on_rim ? cy - h : y0;
    if (top <= bottom) continue;
    const double chord = half_chord_integral(q - cx, r) - half_chord_integral(p - cx, r);
    area += (top_on_rim ? cy * (q - p) + chord : y1 * (q - p)) - (bottom_on_rim ? cy * (q - p) - chord : y0 * (q - p));
  }
  return area;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  GeneratedShell next(int n) {
    switch (n % 7) {
      case 0:
        return box("block", u(10, 60), u(10, 60), u(10, 60));
      case 1:
        return box("tray", u(40, 100), u(40, 100), u(5, 15));
      case 2:
        return box("plate", u(20, 60), u(20, 60), u(1, 4));
      case 3:
        return hole();
      case 4:
        return rounded_box();
      case 5:
        return l_part();
      default:
        return rib();
    }
  }

 private:
  double u(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
  // Log-uniform from 0.01 mm to past the body's largest size.
  double wall(double largest) { return std::exp(u(std::log(0.01), std::log(1.3 * largest))); }

  static std::string name(const char* kind, double t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s wall %.6g", kind, t);
    return buf;
  }

  GeneratedShell box(const char* kind, double a, double b, double c) {
    const double t = wall(std::max({a, b, c}));
    const std::array<double, 3> size{a, b, c};
    std::array<int, 6> order{0, 1, 2, 3, 4, 5};
    std::shuffle(order.begin(), order.end(), rng_);
    const int open = 1 + static_cast<int>(u(0, 3) * 0.999);
    std::array<int, 3> kept{2, 2, 2};
    std::vector<std::array<double, 3>> picks;
    for (int i = 0; i < open; ++i) {
      const int axis = order[static_cast<size_t>(i)] / 2, side = order[static_cast<size_t>(i)] % 2;
      --kept[static_cast<size_t>(axis)];
      std::array<double, 3> p{a / 2, b / 2, c / 2};
      p[static_cast<size_t>(axis)] = side ? size[static_cast<size_t>(axis)] : 0;
      picks.push_back(p);
    }
    double cavity = 1;
    for (int k = 0; k < 3; ++k)
      cavity *= std::max(size[static_cast<size_t>(k)] - kept[static_cast<size_t>(k)] * t, 0.0);
    GeneratedShell g{name(kind, t) + " open " + std::to_string(open), {box_features(a, b, c), shell_at(picks, t)}, {}};
    if (cavity > 0) g.volume = a * b * c - cavity;
    return g;
  }

  // A through hole, the top open: the hole's wall may grow onto the side walls.
  GeneratedShell hole() {
    const double a = u(30, 60), b = u(20, 40), c = u(8, 20), r = u(1, 5);
    const double cx = u(r + 3, a - r - 3), cy = u(r + 3, b - r - 3), t = wall(std::max({a, b, c}));
    GeneratedShell g{
        name("hole", t), {box_features(a, b, c), hole_cut("s2", "c2", cx, cy, r, c), shell_at({{0.5, 0.5, c}}, t)}, {}};
    // The open point must not fall in the hole.
    const double rect = (a - 2 * t) * (b - 2 * t);
    if (a - 2 * t <= 0 || b - 2 * t <= 0 || c - t <= 0) return g;
    const double area = rect - rect_in_disc(t, a - t, t, b - t, cx, cy, r + t);
    if (area > 1e-9 * rect) g.volume = (a * b - kPi * r * r) * c - area * (c - t);
    return g;
  }

  // Four upright edges rounded, the top open: a wall past the round's radius is refused.
  GeneratedShell rounded_box() {
    const double a = u(20, 60), b = u(20, 60), c = u(8, 30), rr = u(1, std::min(a, b) / 4);
    const double t = wall(std::max({a, b, c}));
    std::string edges;
    for (const auto& [x, y] : std::vector<std::array<double, 2>>{{0, 0}, {a, 0}, {a, b}, {0, b}})
      edges += std::string(edges.empty() ? "" : ",") + R"({"body":0,"p":)" + vec_text(x, y, c / 2) + "}";
    const std::string fillet =
        R"({"id":"f1","type":"fillet","edges":[)" + edges + R"(],"radius":)" + num_text(rr) + "}";
    GeneratedShell g{name("rounded box", t), {box_features(a, b, c), fillet, shell_at({{a / 2, b / 2, c}}, t)}, {}};
    if (a - 2 * t <= 0 || b - 2 * t <= 0 || c - t <= 0) return g;
    const double left = std::max(rr - t, 0.0);
    g.volume = (a * b - (4 - kPi) * rr * rr) * c - ((a - 2 * t) * (b - 2 * t) - (4 - kPi) * left * left) * (c - t);
    return g;
  }

  // An L of arms [0, w] x [0, b] and [0, a] x [0, h], its inner corner sharp or rounded, the top open. Walls are
  // drawn where the cavity is one L or none.
  GeneratedShell l_part() {
    const double w = u(30, 60), a = u(8, w / 2), b = u(8, 25), h = u(b + 8, 60), c = u(8, 30);
    const double rr = u(0, 1) < 0.5 ? 0 : u(1, std::min({5.0, w - a - 1, h - b - 1}));
    std::vector<std::string> f = {
        polygon_extrusion("s1", "e1", {{{0, 0}}, {{w, 0}}, {{w, b}}, {{a, b}}, {{a, h}}, {{0, h}}}, c)};
    if (rr > 0) f.push_back(fillet_at("f1", a, b, c / 2, rr));
    double t = 0;
    bool inside = false;
    for (int tries = 0; tries < 50; ++tries) {
      t = wall(std::max({w, h, c}));
      inside = w - 2 * t > 0 && b - 2 * t > 0 && a - 2 * t > 0 && c - t > 0 && a + rr <= w - t && b + rr <= h - t;
      const bool none = (b - 2 * t <= 0 && a - 2 * t <= 0) || c - t <= 0;
      if (inside || none) break;
    }
    f.push_back(shell_at({{1, 1, c}}, t));
    GeneratedShell g{name(rr > 0 ? "rounded L" : "L", t), f, {}};
    if (!inside) return g;
    const double body = (w * b + a * (h - b) + rr * rr * kCorner) * c;
    const double cavity = (w - 2 * t) * (b - 2 * t) + (a - 2 * t) * (h - b) + (rr + t) * (rr + t) * kCorner;
    g.volume = body - cavity * (c - t);
    return g;
  }

  // A block with a thin rib along its length on top, the bottom open. Walls are drawn where the cavity is one
  // piece under the rib or none.
  GeneratedShell rib() {
    const double len = u(20, 50), wd = u(15, 40), ht = u(4, 15), rw = u(0.5, 4), rk = u(2, 10);
    const double y0 = (wd - rw) / 2;
    std::vector<std::string> f = {
        box_features(len, wd, ht),
        polygon_extrusion("s2", "e2", {{{0, y0}}, {{len, y0}}, {{len, y0 + rw}}, {{0, y0 + rw}}}, rk, ht, "join")};
    double t = 0;
    bool inside = false;
    for (int tries = 0; tries < 50; ++tries) {
      t = wall(std::max({len, wd, ht + rk}));
      inside = t < ht && t < rk && t < y0 && len - 2 * t > 0;
      if (inside || len - 2 * t <= 0) break;
    }
    f.push_back(shell_at({{len / 2, y0 / 2, 0}}, t));
    GeneratedShell g{name("rib", t), f, {}};
    if (!inside) return g;
    const double under = rw > 2 * t
                             ? (rw - 2 * t) * rk + 2 * t * t * kCorner
                             : rw * t - (rw / 2 * std::sqrt(t * t - rw * rw / 4) + t * t * std::asin(rw / (2 * t)));
    const double profile = (wd - 2 * t) * (ht - t) + under;
    g.volume = len * (wd * ht + rw * rk) - profile * (len - 2 * t);
    return g;
  }

  std::mt19937 rng_;
};

struct Counts {
  int exact = 0, refused = 0, wrong = 0;
};

// One case through the whole rebuild, counted.
void run_case(const GeneratedShell& c, Counts& counts) {
  SCOPED_TRACE(c.label);
  auto doc = document_from_json(features_doc(c.features));
  if (!doc.ok()) {
    ADD_FAILURE() << doc.error();
    ++counts.wrong;
    return;
  }
  RebuildOutput out = rebuild_document(*doc);
  for (size_t i = 0; i + 1 < out.features.size(); ++i) EXPECT_TRUE(out.features[i].ok) << out.features[i].id;
  const FeatureStatus& shell = out.features.back();
  if (!shell.ok) {
    ++counts.refused;
    EXPECT_EQ(shell.error.value_or("").rfind("shell failed - ", 0), 0u) << shell.error.value_or("");
    return;
  }
  const bool right = c.volume && out.bodies.size() == 1 &&
                     std::abs(out.infos[0].volume - *c.volume) <= 1e-6 * *c.volume &&
                     occt_count_solids(out.bodies[0].raw()) == 1 && shape_is_valid(out.bodies[0]);
  if (!right) {
    ++counts.wrong;
    ADD_FAILURE() << "reported " << (out.infos.empty() ? -1 : out.infos[0].volume) << ", right "
                  << (c.volume ? *c.volume : -1);
    return;
  }
  ++counts.exact;
  expect_report_is_export(out, 0, c.label);
}

TEST(GeneratedShells, AreRefusedOrEqualTheirClosedFormAndSurviveAStepRoundTrip) {
  Generator gen(63);
  constexpr int kCases = 504;
  std::vector<GeneratedShell> cases;
  for (int n = 0; n < kCases; ++n) cases.push_back(gen.next(n));
  // Two rebuilds at once, as a two-core machine runs them; each takes every other case.
  Counts counts[2];
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < 2; ++lane)
    lanes.emplace_back([&, lane] {
      for (std::size_t n = static_cast<std::size_t>(lane); n < cases.size(); n += 2) run_case(cases[n], counts[lane]);
    });
  for (auto& t : lanes) t.join();
  const int exact = counts[0].exact + counts[1].exact, refused = counts[0].refused + counts[1].refused,
            wrong = counts[0].wrong + counts[1].wrong;
  std::printf("generated shells: %d cases, %d exact, %d refused, %d wrong\n", kCases, exact, refused, wrong);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(exact + refused, kCases);
  // The table would prove nothing if the walls all fell to one side.
  EXPECT_GT(exact, kCases / 3);
  EXPECT_GT(refused, kCases / 10);
}

}  // namespace
}  // namespace korvel
