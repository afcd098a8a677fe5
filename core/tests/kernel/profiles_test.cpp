// Profile faces with holes, path wires and polylines from segment buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/occt.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

constexpr double kPi = std::numbers::pi;

struct Dir2 {
  double x, y;
};

Blob blob_of(const ShapeHandle& s) { return read_blob(take(tessellate_shape(s, 0.05, 0.2))); }

struct FaceCase {
  const char* name;
  std::vector<std::vector<Seg>> loops;
  double area;
};

class ProfileFaces : public KernelTestP<FaceCase> {};

TEST_P(ProfileFaces, AreaOfTheFace) {
  ShapeHandle face = take(profile_face(kXY, GetParam().loops));
  EXPECT_NEAR(area(face), GetParam().area, 1e-6);
  EXPECT_TRUE(valid(face));
}

INSTANTIATE_TEST_SUITE_P(
    Loops, ProfileFaces,
    ::testing::Values(
        FaceCase{"disc", {{seg::Circle{{1, 2}, 3}}}, kPi * 9},
        FaceCase{"ellipse", {{seg::Ellipse{{0, 0}, 4, 2, 0.3}}}, kPi * 8},
        FaceCase{"rectangle_clockwise", {{rect_loop(0, 0, 4, 3)}}, 12},
        FaceCase{"rectangle_counter_clockwise",
                 {{seg::Line{{0, 0}, {0, 3}}, seg::Line{{0, 3}, {4, 3}}, seg::Line{{4, 3}, {4, 0}},
                   seg::Line{{4, 0}, {0, 0}}}},
                 12},
        FaceCase{"zero_length_line_ignored",
                 {{seg::Line{{0, 0}, {4, 0}}, seg::Line{{4, 0}, {4, 0}}, seg::Line{{4, 0}, {4, 3}},
                   seg::Line{{4, 3}, {0, 3}}, seg::Line{{0, 3}, {0, 0}}}},
                 12},
        FaceCase{"rectangle_with_round_hole", {rect_loop(0, 0, 10, 10), {seg::Circle{{5, 5}, 2}}}, 100 - kPi * 4},
        FaceCase{"hole_outside_changes_nothing", {rect_loop(0, 0, 10, 10), {seg::Circle{{50, 5}, 2}}}, 100},
        FaceCase{"hole_beyond_the_edge_removes_the_common_part", {rect_loop(0, 0, 10, 10), rect_loop(8, 2, 12, 4)}, 96},
        FaceCase{
            "half_disc_of_arc_and_line", {{seg::Arc{{-2, 0}, {2, 0}, {0, -2}}, seg::Line{{2, 0}, {-2, 0}}}}, kPi * 2},
        FaceCase{"bezier_lens",
                 {{seg::Bezier{{{0, 0}, {1, 1}, {3, 1}, {4, 0}}}, seg::Line{{4, 0}, {0, 0}}}},
                 // y(t) = 3t(1 - t), x(t) = 3t + 3t^2 - 2t^3: the integral of y dx over [0, 1] is 2.1
                 2.1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelTest, FaceNormalFollowsTheFrameWhicheverWayTheLoopRuns) {
  const PlaneFrame tilted{1, 2, 3, 0, 1, 0, 1, 0, 0};  // normal +x, x direction +y
  std::vector<Seg> ccw = rect_loop(0, 0, 4, 3);
  std::vector<Seg> cw = {seg::Line{{0, 0}, {0, 3}}, seg::Line{{0, 3}, {4, 3}}, seg::Line{{4, 3}, {4, 0}},
                         seg::Line{{4, 0}, {0, 0}}};
  for (const auto& loop : {ccw, cw}) {
    ShapeHandle face = take(profile_face(tilted, {loop}));
    Blob b = blob_of(face);
    ASSERT_EQ(b.faces.size(), 1u);
    EXPECT_EQ(b.faces[0].type, 0u);
    EXPECT_NEAR(b.faces[0].dir[0], 1, 1e-6);
    // The sketch's (4, 3) corner maps to origin + 4 y + 3 z, since Y = normal x X = +z.
    std::array<double, 6> box = bbox(face);
    EXPECT_NEAR(box[4], 2 + 4, 1e-9);
    EXPECT_NEAR(box[5], 3 + 3, 1e-9);
  }
}

TEST_F(KernelTest, EllipseMajorRadiusTakesTheLargerValue) {
  ShapeHandle face = take(profile_face(kXY, {{seg::Ellipse{{0, 0}, 5, 10, 0}}}));
  std::array<double, 6> b = bbox(face);
  EXPECT_NEAR(b[3], 5, 1e-6);
  EXPECT_NEAR(b[4], 10, 1e-6);
}

TEST_F(KernelTest, HoleThatSplitsTheFaceGivesTwoFaces) {
  ShapeHandle face = take(profile_face(kXY, {rect_loop(0, 0, 10, 10), rect_loop(4, -1, 6, 11)}));
  EXPECT_NEAR(area(face), 80, 1e-6);
  EXPECT_EQ(blob_of(face).faces.size(), 2u);
}

TEST_F(KernelTest, ClosedSplineIsPeriodic) {
  // Four fit points on a circle of radius 5 and the first again: a smooth closed curve.
  seg::Spline closed{{{5, 0}, {0, 5}, {-5, 0}, {0, -5}, {5, 0}}};
  ShapeHandle face = take(profile_face(kXY, {{closed}}));
  EXPECT_NEAR(area(face), kPi * 25, kPi * 25 * 0.05);
  // No corner at the start: the outline leaves its first point in the direction it arrives.
  Blob b = read_blob(take(tessellate_shape(face, 0.001, 0.02)));
  ASSERT_EQ(b.edges.size(), 1u);
  const std::vector<float>& e = b.edges[0];
  ASSERT_GE(e.size(), 12u);
  const std::size_t n = e.size() / 3;
  Dir2 out{e[3] - e[0], e[4] - e[1]}, in{e[3 * (n - 1)] - e[3 * (n - 2)], e[3 * (n - 1) + 1] - e[3 * (n - 2) + 1]};
  double cosine = (out.x * in.x + out.y * in.y) / (std::hypot(out.x, out.y) * std::hypot(in.x, in.y));
  EXPECT_GT(cosine, std::cos(3 * kPi / 180));
}

TEST_F(KernelTest, TwoPointSplineIsAStraightOpenPath) {
  ShapeHandle path = take(path_wire(kXY, {seg::Spline{{{0, 0}, {3, 4}}}}));
  std::array<double, 6> b = bbox(path);
  EXPECT_NEAR(b[3], 3, 1e-6);
  EXPECT_NEAR(b[4], 4, 1e-6);
  ShapeHandle sheet = take(extrude_profile(path, {0, 0, 2}));
  EXPECT_NEAR(area(sheet), 10, 1e-6);
}

TEST_F(KernelTest, BezierChainOfTwoSpansMeetsAtTheFourthPole) {
  std::vector<Vec2> poles{{0, 0}, {1, 2}, {2, 2}, {3, 0}, {4, -2}, {5, -2}, {6, 0}};
  ShapeHandle path = take(path_wire(kXY, {seg::Bezier{poles}}));
  ShapeHandle sheet = take(extrude_profile(path, {0, 0, 1}));
  // Each span is symmetric, reaching 1.5 = 3/4 of its pole height.
  std::array<double, 6> b = bbox(path);
  EXPECT_NEAR(b[4], 1.5, 1e-6);
  EXPECT_NEAR(b[1], -1.5, 1e-6);
  EXPECT_NEAR(b[3], 6, 1e-6);
  EXPECT_GT(area(sheet), 6);
}

struct RefusalCase {
  const char* name;
  std::vector<std::vector<Seg>> loops;
  const char* text;
};

class ProfileRefusals : public KernelTestP<RefusalCase> {};

TEST_P(ProfileRefusals, FailWithTheirText) {
  int before = occt_registry_count();
  auto r = profile_face(kXY, GetParam().loops);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), GetParam().text);
  EXPECT_EQ(occt_registry_count(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, ProfileRefusals,
    ::testing::Values(
        RefusalCase{"empty_profile", {}, "empty profile"},
        RefusalCase{
            "open_loop", {{seg::Line{{0, 0}, {1, 0}}, seg::Line{{1, 0}, {1, 1}}}}, "profile loop is not closed"},
        RefusalCase{"only_zero_length_lines",
                    {{seg::Line{{1, 1}, {1, 1}}, seg::Line{{1, 1}, {1, 1}}}},
                    "profile loop is not closed"},
        RefusalCase{"disconnected_segment",
                    {{seg::Line{{0, 0}, {1, 0}}, seg::Line{{5, 5}, {6, 5}}}},
                    "profile is not a connected chain"},
        RefusalCase{"five_bezier_poles", {{seg::Bezier{{{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}}}}, "bad spline poles"},
        RefusalCase{
            "six_bezier_poles", {{seg::Bezier{{{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 0}}}}}, "bad spline poles"},
        RefusalCase{"collinear_arc", {{seg::Arc{{0, 0}, {2, 0}, {1, 0}}}}, "arc points lie on one line"},
        RefusalCase{"coincident_arc_points", {{seg::Arc{{0, 0}, {0, 0}, {1, 1}}}}, "arc points lie on one line"},
        RefusalCase{"negative_radius", {{seg::Circle{{0, 0}, -1}}}, "circle radius must be more than 0"},
        RefusalCase{"zero_radius", {{seg::Circle{{0, 0}, 0}}}, "circle radius must be more than 0"},
        RefusalCase{"spline_of_one_point", {{seg::Spline{{{0, 0}}}}}, "spline needs at least two fit points"},
        RefusalCase{"spline_through_a_point_twice_in_a_row",
                    {{seg::Spline{{{0, 0}, {5, 5}, {5, 5}, {10, 0}}}, seg::Line{{10, 0}, {0, 0}}}},
                    "spline passes twice through the same point in a row"},
        RefusalCase{"flat_ellipse", {{seg::Ellipse{{0, 0}, 5, 0, 0}}}, "ellipse radii must be more than 0"},
        // Loops within the booleans' tolerance crashed the tapered extrusion; every feature refuses them.
        RefusalCase{"circle_below_the_modelling_tolerance",
                    {{seg::Circle{{0, 0}, 1e-5}}},
                    "profile loop is smaller than the modelling tolerance (0.0001 mm)"},
        RefusalCase{"square_below_the_modelling_tolerance",
                    {rect_loop(0, 0, 5e-5, 5e-5)},
                    "profile loop is smaller than the modelling tolerance (0.0001 mm)"},
        RefusalCase{"hole_below_the_modelling_tolerance",
                    {rect_loop(0, 0, 10, 10), {seg::Circle{{5, 5}, 2e-5}}},
                    "profile loop is smaller than the modelling tolerance (0.0001 mm)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelTest, FrameWithXAlongTheNormalIsRefused) {
  for (const PlaneFrame& frame : {PlaneFrame{0, 0, 0, 0, 0, 1, 0, 0, 1}, PlaneFrame{0, 0, 0, 0, 0, -2, 0, 0, 1},
                                  PlaneFrame{0, 0, 0, 0, 0, 0, 0, 0, 1}, PlaneFrame{0, 0, 0, 1, 0, 0, 0, 0, 0}}) {
    auto r = profile_face(frame, {rect_loop(0, 0, 1, 1)});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "sketch plane needs an x direction across its normal");
  }
}

TEST_F(KernelTest, PathRefusals) {
  auto zero = path_wire(kXY, {seg::Line{{1, 1}, {1, 1}}});
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error(), "path is not connected");
  auto none = path_wire(kXY, {});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "path is not connected");
  auto apart = path_wire(kXY, {seg::Line{{0, 0}, {1, 0}}, seg::Line{{3, 0}, {4, 0}}});
  ASSERT_FALSE(apart.ok());
  EXPECT_EQ(apart.error(), "profile is not a connected chain");
  auto same = polyline_wire({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
  ASSERT_FALSE(same.ok());
  EXPECT_EQ(same.error(), "path needs at least two different points");
}

TEST_F(KernelTest, PolylineIsOpenAndDropsRepeatedPoints) {
  ShapeHandle path = take(polyline_wire({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}));
  // Closed by its points, but never closed by the builder: extruding it gives three walls.
  ShapeHandle walls = take(extrude_profile(path, {0, 0, 1}));
  EXPECT_NEAR(area(walls), 10 + 10 + std::sqrt(200.0), 1e-6);
}

TEST_F(KernelTest, OpenPathOfArcAndLine) {
  ShapeHandle path = take(path_wire(kXY, {seg::Line{{0, 0}, {10, 0}}, seg::Arc{{10, 0}, {10, 10}, {15, 5}}}));
  ShapeHandle sheet = take(extrude_profile(path, {0, 0, 1}));
  EXPECT_NEAR(area(sheet), 10 + kPi * 5, 1e-6);
}

TEST_F(KernelTest, UnknownSegmentKindAddsNoEdge) {
  const double plane[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A line, then a segment of kind 9 with two values, which the cursor steps over.
  const double after_line[] = {0, 4, 0, 0, 1, 0, 9, 2, 5, 5, 0, 4, 1, 0, 1, 1};
  int wire = occt_path_wire(plane, 3, after_line);
  ASSERT_NE(wire, 0) << error_text();
  ShapeHandle owned(static_cast<std::uint32_t>(wire));
  EXPECT_NEAR(area(take(extrude_profile(owned, {0, 0, 1}))), 2, 1e-9);

  const double first[] = {9, 2, 5, 5};
  EXPECT_EQ(occt_path_wire(plane, 1, first), 0);
  EXPECT_EQ(error_text(), "profile is not a connected chain");
}

}  // namespace
}  // namespace korvel::testing
