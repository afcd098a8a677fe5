// Ribs grown from sketch lines into the corner of an L-shaped part, and the lines that cannot make one.
#include <gtest/gtest.h>

#include "kernel/occt.h"
#include "kernel/occt_rib.h"
#include "kernel_test.h"
#include "occt/sweep.h"
#include "probe.h"
#include "test_shapes.h"

namespace korvel {
namespace {

using testing::KernelTest;
using testing::KernelTestP;
using testing::take;

// The plane y = 10 across the part, sketch x along +x and sketch y along +z.
const PlaneFrame kAcross{0, 10, 0, 1, 0, 0, 0, -1, 0};

// A floor 40 x 20 x 5 and a wall 5 thick rising to 40 at x = 0: the inner corner is at x = 5, z = 5.
ShapeHandle l_part() {
  ShapeHandle floor = testing::box(0, 0, 0, 40, 20, 5);
  ShapeHandle wall = testing::box(0, 0, 5, 5, 20, 35);
  return take(fuse_shapes(floor, wall));
}
constexpr double kPart = 40 * 20 * 5 + 5 * 20 * 35;

struct RibCase {
  const char* label;
  std::vector<Seg> line;
  double thickness;
  double volume;  // of the part with its rib
};

class Ribs : public KernelTestP<RibCase> {};

TEST_P(Ribs, FillTheCornerBetweenTheLineAndThePart) {
  const RibCase& c = GetParam();
  ShapeHandle part = l_part();
  ShapeHandle line = take(path_wire(kAcross, c.line));
  auto r = make_rib(part, line, kAcross, c.thickness);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(testing::valid(*r));
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(testing::volume(*r), c.volume, 1e-3 * c.volume);
  // Centred on the sketch plane.
  const auto box = testing::bbox(*r);
  EXPECT_NEAR(box[1], 0, 1e-6);
  EXPECT_NEAR(box[4], 20, 1e-6);
}

// From the wall's face at height 30 to the floor at x = 35: a right triangle of legs 30 and 25.
INSTANTIATE_TEST_SUITE_P(
    Table, Ribs,
    ::testing::Values(RibCase{"LineFromWallToFloor", {seg::Line{{5, 30}, {35, 5}}}, 2, kPart + 375 * 2},
                      // Drawn short of both faces, the line is carried on until it meets them.
                      RibCase{"LineShortOfBothFaces", {seg::Line{{11, 25}, {29, 10}}}, 2, kPart + 375 * 2},
                      // An arc counts as its chord.
                      RibCase{
                          "ArcBetweenTheSamePoints", {seg::Arc{{5, 30}, {35, 5}, {24.6, 22.9}}}, 3, kPart + 375 * 3}),
    testing::by_label);

// A frame 40 x 20 x 40 around a window 30 x 30 through it: a line across the window closes the space
// on both of its sides, and the rib takes the smaller one; with both alike, the one below (towards -z,
// the side examined first).
ShapeHandle frame() {
  ShapeHandle outer = testing::box(0, 0, 0, 40, 20, 40);
  ShapeHandle window = testing::box(5, -1, 5, 30, 22, 30);
  return take(boolean_shapes(outer, window, BooleanOp::cut));
}
constexpr double kFrame = 40 * 20 * 40 - 30 * 20 * 30;

struct WindowRib {
  const char* label;
  double height;         // of the line across the window
  double filled, clear;  // heights inside the window where the rib is, and where it is not
  double area;           // of the side filled
};

class RibsAcrossAWindow : public KernelTestP<WindowRib> {};

TEST_P(RibsAcrossAWindow, FillTheSmallerSide) {
  const WindowRib& c = GetParam();
  ShapeHandle part = frame();
  ShapeHandle line = take(path_wire(kAcross, {seg::Line{{5, c.height}, {35, c.height}}}));
  auto r = make_rib(part, line, kAcross, 2);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(testing::volume(*r), kFrame + c.area * 2, 1e-3 * kFrame);
  EXPECT_EQ(testing::state_at(*r, 20, 10, c.filled), TopAbs_IN);
  EXPECT_EQ(testing::state_at(*r, 20, 10, c.clear), TopAbs_OUT);
}

INSTANTIATE_TEST_SUITE_P(Table, RibsAcrossAWindow,
                         ::testing::Values(WindowRib{"LowLineFillsBelow", 15, 10, 25, 300},
                                           WindowRib{"HighLineFillsAbove", 25, 30, 15, 300},
                                           WindowRib{"MiddleLineFillsBelow", 20, 12, 28, 450}),
                         testing::by_label);

struct RibRefusal {
  const char* label;
  std::vector<Seg> line;
  double thickness;
  const char* text;
};

class RibRefusals : public KernelTestP<RibRefusal> {};

constexpr const char* kThickness = "rib thickness must be at least 0.001 mm";

TEST_P(RibRefusals, FailWithAPlainTextAndLeaveThePart) {
  const RibRefusal& c = GetParam();
  ShapeHandle part = l_part();
  ShapeHandle line = take(path_wire(kAcross, c.line));
  auto r = make_rib(part, line, kAcross, c.thickness);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), c.text);
  EXPECT_NEAR(testing::volume(part), kPart, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, RibRefusals,
                         ::testing::Values(
                             // Above the wall's top, the space on both sides leaks out past the part.
                             RibRefusal{
                                 "LineOutsideThePart",
                                 {seg::Line{{-10, 50}, {50, 50}}},
                                 2,
                                 "rib failed - extend the line so the rib can close against the part on one side"},
                             RibRefusal{"ClosedCircle", {seg::Circle{{20, 20}, 5}}, 2, "rib line too short"},
                             RibRefusal{"NoThickness", {seg::Line{{5, 30}, {35, 5}}}, 0, kThickness},
                             RibRefusal{"NegativeThickness", {seg::Line{{5, 30}, {35, 5}}}, -1, kThickness},
                             // A slab this thin made OpenCASCADE fail with its own class name.
                             RibRefusal{"ThinnerThanTheModelCanHold", {seg::Line{{5, 30}, {35, 5}}}, 1e-9, kThickness}),
                         testing::by_label);

TEST_F(KernelTest, RibRefusesALineThatIsNotAWire) {
  ShapeHandle part = l_part();
  ShapeHandle block = testing::box(0, 0, 0, 1, 1, 1);
  auto r = make_rib(part, block, kAcross, 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the rib line is not a wire");
}

}  // namespace
}  // namespace korvel
