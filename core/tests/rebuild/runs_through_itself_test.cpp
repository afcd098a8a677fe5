// Bodies that would run through themselves are refused, never reported built: pipes bent tighter than the
// tube or whose path comes back near itself, tapers at the ridge where the walls meet, and flanges bent back
// through their own sheet. Every body that is built must read back from STEP valid, free of
// self-intersections and of the volume reported. First the rows found wrong, then a seeded generated table
// around each limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "outcome.h"
#include "step_round_trip.h"
#include "through_itself_docs.h"

namespace korvel {
namespace {

using namespace testing::through_itself;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// What the rebuild of one document came to.
enum class Came { exact, refused, loud, silent };

struct Verdict {
  Came came;
  std::string why;
};

// Every solid body written to STEP and read back: valid, free of self-intersections, of the reported volume.
std::string step_faults(const RebuildOutput& out) {
  testing::TempDir dir;
  for (size_t i = 0; i < out.bodies.size(); ++i) {
    if (out.infos[i].surface) continue;
    auto read = step_read_back(out, i, dir);
    if (!read) return "not read back: " + read.error();
    if (occt_check_valid(read->raw()) != 1) return "not valid after STEP";
    if (occt_self_intersects(read->raw()) != 0) return "runs through itself after STEP";
    double props[5] = {};
    if (occt_mass_properties(read->raw(), props) != 1) return "no volume after STEP";
    const double want = out.infos[i].volume;
    if (std::abs(props[0] - want) > 1e-4 * std::max(1.0, std::abs(want)))
      return "volume " + num(want) + " reported, " + num(props[0]) + " read back";
  }
  return {};
}

// The feature `id` either refused with a text starting `refusal` (any text when `refusal` is empty counts as
// loud), or built a body of `volume` (when known) that survives the round trip.
Verdict judge(const std::string& json, const std::string& id, const std::string& refusal, double volume) {
  const RebuildOutput out = rebuild_text(json);
  const std::string error = error_of(out, id);
  if (!error.empty()) {
    if (!refusal.empty() && error.rfind(refusal, 0) == 0 && error.find("::") == std::string::npos)
      return {Came::refused, error};
    return {Came::loud, error};
  }
  if (out.bodies.empty()) return {Came::silent, "built, but no body"};
  if (!std::isnan(volume)) {
    const double got = out.infos.back().volume;
    if (std::abs(got - volume) > 1e-4 * std::max(1.0, std::abs(volume)))
      return {Came::silent, "volume " + num(got) + ", right " + num(volume)};
  }
  if (std::string faults = step_faults(out); !faults.empty()) return {Came::silent, faults};
  return {Came::exact, {}};
}

const char* const kPipeRefused = "pipe failed (a bend is too tight for this diameter?)";
const char* const kFlangeBack = "the flange turns back through its own sheet";

// --- The rows found reported built though they ran through themselves ---

struct Row {
  const char* label;
  std::string doc;
  std::string feature;
  std::string refusal;  // the start of the refusal text; empty: it must build
  double volume;        // the right volume; NaN: it must be refused
};

class IssueRows : public ::testing::TestWithParam<Row> {};

TEST_P(IssueRows, RefusedWithAClearTextOrBuiltRightAndSound) {
  const Row& r = GetParam();
  const Verdict v = judge(r.doc, r.feature, r.refusal, r.volume);
  if (std::isnan(r.volume)) {
    EXPECT_EQ(v.came, Came::refused) << v.why;
  } else if (r.refusal.empty()) {
    EXPECT_EQ(v.came, Came::exact) << v.why;
  } else {
    EXPECT_TRUE(v.came == Came::exact || v.came == Came::refused) << v.why;
  }
}

// Two legs of length l meeting at a right angle, rounded: the legs whole, less a quarter of their common
// body, and a quarter ball outside.
double rounded_elbow(double r, double l) { return 2 * l * pi * r * r - 4 * r * r * r / 3 + pi * r * r * r / 3; }

INSTANTIATE_TEST_SUITE_P(
    Table, IssueRows,
    ::testing::Values(
        Row{"arc_radius_2_270", arc_pipe(2, 270, 10), "p", kPipeRefused, kNone},
        Row{"arc_radius_3_180", arc_pipe(3, 180, 10), "p", kPipeRefused, kNone},
        Row{"arc_radius_3_270", arc_pipe(3, 270, 10), "p", kPipeRefused, kNone},
        Row{"arc_radius_4_270", arc_pipe(4, 270, 10), "p", kPipeRefused, kNone},
        Row{"hollow_arc_radius_4_270", arc_pipe(4, 270, 10, 1), "p", kPipeRefused, kNone},
        // Pappus: the tube's section times the path of its centre.
        Row{"arc_radius_6_270_builds", arc_pipe(6, 270, 10), "p", "", pi * 25 * 6 * 1.5 * pi},
        // Legs 6 apart joined by a piece too short for the two corners.
        Row{"zigzag_legs_6_apart", path3d_pipe({{{0, 0, 0}, {30, 0, 0}, {30, 6, 0}, {0, 6, 0}}}, 10), "p", kPipeRefused,
            kNone},
        // The last leg passes 6 over the first: every corner has room, the path comes back near itself.
        Row{"path_passes_6_over_itself",
            path3d_pipe({{{0, 0, 0}, {40, 0, 0}, {40, 20, 6}, {20, 20, 6}, {20, -20, 6}}}, 10), "p", kPipeRefused,
            kNone},
        Row{"last_leg_3", path3d_pipe({{{0, 0, 0}, {0, 0, 30}, {3, 0, 30}}}, 10), "p", kPipeRefused, kNone},
        Row{"round_elbow_builds", path3d_pipe({{{0, 0, 0}, {0, 0, 30}, {30, 0, 30}}}, 10), "p", "",
            rounded_elbow(5, 30)},
        Row{"mitred_elbow_builds", polyline_pipe({{{0, 0}, {30, 0}, {30, 30}}}, 10), "p", "", pi * 25 * 60},
        // 40 x 30 up 20: the walls meet in a ridge at atan(15 / 20).
        Row{"taper_at_the_ridge", tapered_rectangle(40, 30, 20, 36.8698976458), "e", "taper 36.8698976458", 9000},
        Row{"taper_a_hair_inside_the_ridge", tapered_rectangle(40, 30, 20, 36.8698976), "e", "taper 36.8698976", 9000},
        Row{"taper_past_the_ridge", tapered_rectangle(40, 30, 20, 36.87), "e", "taper 36.87", kNone},
        Row{"taper_well_inside", tapered_rectangle(40, 30, 20, 30), "e", "",
            20 * (1200 - 20 * std::tan(pi / 6) * 70 + 4.0 / 3 * 400 * std::tan(pi / 6) * std::tan(pi / 6))},
        Row{"flange_200", flanged_sheet(80, 50, 2, 2, 200, 20), "fl", kFlangeBack, kNone},
        Row{"flange_270", flanged_sheet(80, 50, 2, 2, 270, 20), "fl", kFlangeBack, kNone},
        Row{"flange_90_builds", flanged_sheet(80, 50, 2, 2, 90, 20), "fl", "", flanged_volume(80, 50, 2, 2, 90, 20)},
        Row{"flange_180_clears_the_sheet", flanged_sheet(80, 50, 2, 2, 180, 20), "fl", "",
            flanged_volume(80, 50, 2, 2, 180, 20)}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.label); });

// --- Generated around each limit ---

struct Tally {
  int exact = 0, refused = 0, loud = 0, silent = 0;
  std::vector<std::string> faults;

  void add(const Verdict& v, const std::string& what) {
    switch (v.came) {
      case Came::exact:
        ++exact;
        break;
      case Came::refused:
        ++refused;
        break;
      case Came::loud:
        ++loud;
        faults.push_back("loud: " + what + ": " + v.why);
        break;
      case Came::silent:
        ++silent;
        faults.push_back("SILENT: " + what + ": " + v.why);
        break;
    }
  }
  int total() const { return exact + refused + loud + silent; }
  void report(const char* family) const {
    std::cout << family << ": " << total() << " cases, " << exact << " exact, " << refused << " refused, " << loud
              << " loud, " << silent << " silent\n";
    for (const std::string& f : faults) std::cout << "  " << f << "\n";
  }
};

double uniform(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

TEST(RunsThroughItselfGenerated, PipesAlongArcsPolylinesAnd3DPaths) {
  std::mt19937 rng(69);
  Tally tally;
  for (int i = 0; i < 60; ++i) {
    const double r = uniform(rng, 1, 5), bend = r * uniform(rng, 0.6, 1.6), degrees = uniform(rng, 20, 330);
    const double wall = i % 5 == 0 ? r / 3 : 0;
    // A bend no tighter than the tube sweeps a torus piece: Pappus.
    const double volume = pi * (r * r - (r - wall) * (r - wall) * (wall > 0)) * bend * degrees * pi / 180;
    tally.add(judge(arc_pipe(bend, degrees, 2 * r, wall), "p", kPipeRefused, volume),
              "arc " + num(bend) + " " + num(degrees) + " tube " + num(r));
  }
  for (int i = 0; i < 50; ++i) {
    const double r = uniform(rng, 1, 5);
    std::vector<std::array<double, 2>> points{{0, 0}};
    double heading = 0, along = 0;
    const int legs = 2 + i % 3;
    for (int k = 0; k < legs; ++k) {
      if (k > 0) heading += uniform(rng, -150, 150) * pi / 180;
      const double l = r * uniform(rng, 0.3, 6);
      along += l;
      points.push_back({points.back()[0] + l * std::cos(heading), points.back()[1] + l * std::sin(heading)});
    }
    // A mitred corner keeps the section times the centre line.
    tally.add(judge(polyline_pipe(points, 2 * r), "p", kPipeRefused, pi * r * r * along),
              "polyline of " + std::to_string(legs) + " legs, tube " + num(r));
  }
  for (int i = 0; i < 50; ++i) {
    const double r = uniform(rng, 1, 4);
    std::vector<std::array<double, 3>> points{{0, 0, 0}};
    const int legs = 2 + i % 3;
    for (int k = 0; k < legs; ++k) {
      const auto& p = points.back();
      points.push_back({p[0] + uniform(rng, -20, 20), p[1] + uniform(rng, -20, 20), p[2] + uniform(rng, -20, 20)});
    }
    tally.add(judge(path3d_pipe(points, 2 * r), "p", kPipeRefused, kNone),
              "3D path of " + std::to_string(legs) + " legs, tube " + num(r));
  }
  tally.report("pipes");
  EXPECT_EQ(tally.silent, 0);
  EXPECT_EQ(tally.loud, 0);
  EXPECT_GT(tally.exact, 40);
  EXPECT_GT(tally.refused, 40);
}

// How far inside or outside the limit a generated taper lies, relative to the limit's angle.
constexpr double kNearLimit[] = {-0.2, -0.01, -1e-4, -1e-7, -1e-10, 0, 1e-10, 1e-7, 1e-4, 0.01};

TEST(RunsThroughItselfGenerated, TapersAroundEachProfilesLimit) {
  std::mt19937 rng(690);
  Tally tally;
  for (int i = 0; i < 100; ++i) {
    const double height = uniform(rng, 5, 30);
    const double off = kNearLimit[i % std::size(kNearLimit)];
    if (i % 3 == 2) {
      const double radius = uniform(rng, 5, 25);
      const double taper = std::atan(radius / height) * (1 + off) * 180 / pi;
      const double top = radius - height * std::tan(taper * pi / 180);
      const double volume = pi * height / 3 * (radius * radius + radius * top + top * top);
      const Verdict v = judge(tapered_circle(radius, height, taper), "e", "taper ", top > 1e-3 ? volume : kNone);
      // Past the tip the cone must be refused; within the modelling tolerance of it either answer is right.
      tally.add(top < -1e-3 && v.came == Came::exact  ? Verdict{Came::silent, "built past the tip"}
                : top > 1e-3 && v.came != Came::exact ? Verdict{Came::loud, "refused short of the tip: " + v.why}
                                                      : v,
                "circle " + num(radius) + " up " + num(height) + " taper " + num(taper));
      continue;
    }
    const double w = uniform(rng, 10, 50), d = uniform(rng, 10, 50);
    const double taper = std::atan(std::min(w, d) / 2 / height) * (1 + off) * 180 / pi;
    const double t = std::tan(taper * pi / 180);
    const double narrowest = std::min(w, d) - 2 * height * t;
    const double volume = height * (w * d - height * t * (w + d) + 4.0 / 3 * height * height * t * t);
    const Verdict v = judge(tapered_rectangle(w, d, height, taper), "e", "taper ", narrowest > -1e-3 ? volume : kNone);
    tally.add(narrowest < -1e-3 && v.came == Came::exact  ? Verdict{Came::silent, "built past the ridge"}
              : narrowest > 1e-3 && v.came != Came::exact ? Verdict{Came::loud, "refused short of the ridge: " + v.why}
                                                          : v,
              "rectangle " + num(w) + " x " + num(d) + " up " + num(height) + " taper " + num(taper));
  }
  tally.report("tapers");
  EXPECT_EQ(tally.silent, 0);
  EXPECT_EQ(tally.loud, 0);
  EXPECT_GT(tally.exact, 20);
  EXPECT_GT(tally.refused, 20);
}

TEST(RunsThroughItselfGenerated, FlangesFrom90To270Degrees) {
  std::mt19937 rng(6900);
  Tally tally;
  for (int i = 0; i < 60; ++i) {
    const double w = uniform(rng, 30, 80), d = uniform(rng, 20, 60), t = uniform(rng, 0.5, 3);
    const double bend = uniform(rng, 0.5, 5), angle = uniform(rng, 90, 270), length = uniform(rng, 5, 40);
    // A flange that clears the sheet adds its bend and its leg whole; one that ran into it would lose the overlap.
    Verdict v = judge(flanged_sheet(w, d, t, bend, angle, length), "fl", kFlangeBack,
                      flanged_volume(w, d, t, bend, angle, length));
    if (angle <= 180 && v.came == Came::refused) v = {Came::loud, "refused though it cannot reach the sheet"};
    tally.add(v, "flange " + num(angle) + " long " + num(length) + " bend " + num(bend) + " on " + num(t));
  }
  tally.report("flanges");
  EXPECT_EQ(tally.silent, 0);
  EXPECT_EQ(tally.loud, 0);
  EXPECT_GT(tally.exact, 10);
  EXPECT_GT(tally.refused, 10);
}

}  // namespace
}  // namespace korvel
