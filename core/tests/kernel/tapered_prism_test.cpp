// Tapered prisms of profiles with holes, curved outlines and tapers that do not fit, against exact volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "kernel/occt.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

constexpr double kPi = std::numbers::pi;

double tan_deg(double deg) { return std::tan(deg * kPi / 180); }

// A w x h rectangle whose sides move in by s at the far end of height L: its sides shrink linearly.
double rect_frustum(double w, double h, double L, double s) { return L * (w * h - (w + h) * s + 4.0 / 3 * s * s); }

// A circle of radius r whose radius changes by dr over height L.
double cone_frustum(double r, double dr, double L) {
  const double R = r + dr;
  return kPi * L / 3 * (r * r + r * R + R * R);
}

double ellipse_perimeter(double a, double b) {
  const int n = 100000;
  double p = 0;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * kPi * (i + 0.5) / n;
    p += std::hypot(a * std::sin(t), b * std::cos(t)) * 2 * kPi / n;
  }
  return p;
}

// A smooth convex region of area A and perimeter P, its outline moved out by z * k at height z: the
// cross-section is A + P d + pi d^2 (d = z k), integrated over the height.
double smooth_frustum(double A, double P, double L, double k) {
  return L * A + P * k * L * L / 2 + kPi * k * k * L * L * L / 3;
}

struct TaperCase {
  const char* label;
  std::vector<std::vector<Seg>> loops;
  double distance, taper;
  double volume;     // exact, or below 0 when only validity is checked
  double tolerance;  // relative
  int faces = -1;    // of the display mesh when not negative
};

void PrintTo(const TaperCase& c, std::ostream* os) { *os << c.label; }

class TaperedPrisms : public KernelTestP<TaperCase> {};

// Every side wall leans by the taper, the holes' walls too: a positive taper narrows the outline and
// widens the holes, a negative one the other way round.
TEST_P(TaperedPrisms, MatchTheirExactVolumes) {
  const TaperCase& c = GetParam();
  ShapeHandle face = take(profile_face(kXY, c.loops));
  ShapeHandle prism = take(tapered_prism(face, {0, 0, c.distance}, c.taper));
  EXPECT_TRUE(valid(prism));
  EXPECT_EQ(occt_count_solids(prism.raw()), 1);
  if (c.volume >= 0) {
    EXPECT_NEAR(volume(prism), c.volume, c.volume * c.tolerance);
  }
  const std::array<double, 6> b = bbox(prism);
  EXPECT_NEAR(b[2], 0, 1e-6);
  EXPECT_NEAR(b[5], c.distance, 1e-6);
  if (c.faces >= 0) {
    EXPECT_EQ(read_blob(take(tessellate_shape(prism, 0.1, 0.5))).faces.size(), std::size_t(c.faces));
  }
}

const double t3 = 5 * tan_deg(3);
const double k3 = tan_deg(3);

std::vector<Seg> circle(double x, double y, double r) { return {seg::Circle{{x, y}, r}}; }
std::vector<Seg> ellipse(double x, double y, double a, double b) { return {seg::Ellipse{{x, y}, a, b, 0}}; }

INSTANTIATE_TEST_SUITE_P(
    Table, TaperedPrisms,
    ::testing::Values(
        // The plate of the report: without the hole it would be 961.15.
        TaperCase{"plate_with_round_hole_narrowing",
                  {rect_loop(0, 0, 20, 10), circle(10, 5, 2)},
                  5,
                  3,
                  rect_frustum(20, 10, 5, t3) - cone_frustum(2, t3, 5),
                  1e-9,
                  7},
        TaperCase{"plate_with_round_hole_widening",
                  {rect_loop(0, 0, 20, 10), circle(10, 5, 2)},
                  5,
                  -3,
                  rect_frustum(20, 10, 5, -t3) - cone_frustum(2, -t3, 5),
                  1e-9,
                  7},
        TaperCase{"plate_with_square_hole_narrowing",
                  {rect_loop(0, 0, 20, 10), rect_loop(8, 3, 12, 7)},
                  5,
                  3,
                  rect_frustum(20, 10, 5, t3) - rect_frustum(4, 4, 5, -t3),
                  1e-9,
                  10},
        TaperCase{"plate_with_square_hole_widening",
                  {rect_loop(0, 0, 20, 10), rect_loop(8, 3, 12, 7)},
                  5,
                  -3,
                  rect_frustum(20, 10, 5, -t3) - rect_frustum(4, 4, 5, t3),
                  1e-9,
                  10},
        TaperCase{"plate_with_two_holes",
                  {rect_loop(0, 0, 40, 20), circle(10, 10, 3), circle(30, 10, 3)},
                  5,
                  3,
                  rect_frustum(40, 20, 5, t3) - 2 * cone_frustum(3, t3, 5),
                  1e-9,
                  8},
        TaperCase{"disc", {circle(0, 0, 10)}, 10, 10, cone_frustum(10, -10 * tan_deg(10), 10), 1e-9, 3},
        TaperCase{"disc_within_a_hair_of_its_tip", {circle(0, 0, 10)}, 10, 44.9, -1, 0, 3},
        // Curves that are not drafted go through the evolved prism; an ellipse's offsets are exact.
        TaperCase{"ellipse_widening",
                  {ellipse(0, 0, 8, 4)},
                  5,
                  -3,
                  smooth_frustum(kPi * 32, ellipse_perimeter(8, 4), 5, k3),
                  1e-4},
        TaperCase{"ellipse_narrowing",
                  {ellipse(0, 0, 8, 4)},
                  5,
                  3,
                  smooth_frustum(kPi * 32, ellipse_perimeter(8, 4), 5, -k3),
                  1e-4},
        // The outline drafted and the elliptic hole evolved the other way, then cut out.
        TaperCase{"plate_with_elliptic_hole",
                  {rect_loop(0, 0, 20, 10), ellipse(10, 5, 4, 2)},
                  5,
                  3,
                  rect_frustum(20, 10, 5, t3) - smooth_frustum(kPi * 8, ellipse_perimeter(4, 2), 5, k3),
                  1e-4},
        // The short corner edge shrinks away 0.6 mm in, long before the far end.
        TaperCase{"chamfered_corner_that_shrinks_away",
                  {{seg::Line{{0, 0}, {20, 0}}, seg::Line{{20, 0}, {20, 9.5}}, seg::Line{{20, 9.5}, {19.5, 10}},
                    seg::Line{{19.5, 10}, {0, 10}}, seg::Line{{0, 10}, {0, 0}}}},
                  20,
                  5,
                  -1,
                  0},
        // Two arcs meeting at corners: drafted, OpenCASCADE's cone intersection ran for ever.
        TaperCase{"crescent_of_two_arcs", {circle(-37.5, -21.5, 59), circle(3, -28, 41)}, 10, 10, -1, 0},
        TaperCase{"slot_of_lines_and_tangent_arcs",
                  {{seg::Line{{0, 0}, {10, 0}}, seg::Arc{{10, 0}, {10, 6}, {13, 3}}, seg::Line{{10, 6}, {0, 6}},
                    seg::Arc{{0, 6}, {0, 0}, {-3, 3}}}},
                  5,
                  5,
                  // two half cones and a rectangular middle: 10 x 6 narrowing by s on the long sides
                  cone_frustum(3, -5 * tan_deg(5), 5) + 5 * 10 * (6 - 5 * tan_deg(5)),
                  1e-9}),
    by_label);

struct MisfitCase {
  const char* label;
  std::vector<std::vector<Seg>> loops;
  double distance, taper;
  const char* text = "the side walls meet before the far end";
};

void PrintTo(const MisfitCase& c, std::ostream* os) { *os << c.label; }

class TaperMisfits : public KernelTestP<MisfitCase> {};

TEST_P(TaperMisfits, AreRefusedWithTheirReason) {
  const MisfitCase& c = GetParam();
  ShapeHandle face = take(profile_face(kXY, c.loops));
  auto r = tapered_prism(face, {0, 0, c.distance}, c.taper);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaperMisfits,
    ::testing::Values(MisfitCase{"square_narrowed_to_a_point", {rect_loop(0, 0, 10, 10)}, 10, 45},
                      MisfitCase{"rectangle_whose_long_sides_cross", {rect_loop(0, 0, 20, 10)}, 10, 28.8},
                      MisfitCase{"disc_narrowed_to_its_tip", {circle(0, 0, 10)}, 100, 10},
                      MisfitCase{"small_disc_narrowed_to_its_tip", {circle(0, 0, 0.5)}, 10, 3},
                      MisfitCase{"round_hole_closing", {rect_loop(0, 0, 20, 10), circle(10, 5, 2)}, 10, -15},
                      MisfitCase{"square_hole_closing", {rect_loop(0, 0, 20, 10), rect_loop(8, 3, 12, 7)}, 10, -15},
                      MisfitCase{
                          "hole_widening_through_the_outline", {rect_loop(0, 0, 20, 10), circle(10, 5, 2)}, 10, 19.3},
                      MisfitCase{"holes_widening_into_each_other",
                                 {rect_loop(0, 0, 40, 20), circle(15, 10, 2), circle(25, 10, 2)},
                                 10,
                                 19.3},
                      MisfitCase{"elliptic_hole_closing", {rect_loop(0, 0, 20, 10), ellipse(10, 5, 4, 2)}, 10, -15},
                      MisfitCase{"slot_narrowed_past_its_width",
                                 {{seg::Line{{0, 0}, {10, 0}}, seg::Arc{{10, 0}, {10, 6}, {13, 3}},
                                   seg::Line{{10, 6}, {0, 6}}, seg::Arc{{0, 6}, {0, 0}, {-3, 3}}}},
                                 10,
                                 20},
                      // The hole's arc leaves the bottom edge along it: drafted, the intersection ran for ever.
                      MisfitCase{"arc_leaving_a_line_along_it",
                                 {rect_loop(0, 0, 20, 10), circle(20, 10, 10)},
                                 5,
                                 3,
                                 "the profile has a point where two curves meet tangentially"},
                      // A hole on the outline's corner leaves an arc too short to offset; the evolved prism
                      // crashed on one.
                      MisfitCase{"hole_on_a_corner_leaving_a_tiny_arc",
                                 {rect_loop(0, 0, 10, 10), circle(0, 0, 6e-5)},
                                 5,
                                 -40,
                                 "the profile has an edge shorter than 0.0001 mm"}),
    by_label);

}  // namespace
}  // namespace korvel::testing
