// Coils: profiles swept along a helix about an axis, their winding sense, and the coils refused.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/occt.h"
#include "kernel/occt_sweep.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "occt/sweep.h"
#include "probe.h"
#include "test_shapes.h"

namespace korvel {
namespace {

using testing::KernelTest;
using testing::KernelTestP;
using testing::state_at;
using testing::take;

constexpr double kPi = std::numbers::pi;
// The plane y = 0 with sketch y along +z: the coil's profile stands in a plane through its axis.
const PlaneFrame kXZ{0, 0, 0, 1, 0, 0, 0, -1, 0};

ShapeHandle ring_profile(double cx, double r, double hole = 0) {
  std::vector<std::vector<Seg>> loops{{seg::Circle{{cx, 0}, r}}};
  if (hole > 0) loops.push_back({seg::Circle{{cx, 0}, hole}});
  return take(profile_face(kXZ, loops));
}

// A disc of radius 1 whose centre runs 10 from the axis sweeps 2 pi 10 x pi per turn.
constexpr double kPerTurn = 2 * kPi * 10 * kPi;

struct CoilCase {
  const char* label;
  double turns;
  bool ccw;
  double pitch = 5;
};

class Coils : public KernelTestP<CoilCase> {};

TEST_P(Coils, WindTheProfileRoundTheAxis) {
  const CoilCase& c = GetParam();
  ShapeHandle profile = ring_profile(10, 1);
  auto r = make_coil(profile, {0, 0, 0}, {0, 0, 1}, c.pitch, c.turns, c.ccw);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(testing::valid(*r));
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(testing::volume(*r), kPerTurn * c.turns, 1e-4 * kPerTurn * c.turns);
  const auto box = testing::bbox(*r);
  EXPECT_NEAR(box[2], -1, 1e-3);
  EXPECT_NEAR(box[5], c.pitch * c.turns + 1, 1e-3);
  // OpenCASCADE's point classification gives up on a tube stretched a billion long.
  if (c.pitch > 1e3) return;
  // A quarter turn on, the helix is a quarter pitch up: on +y when winding counter-clockwise seen from +z.
  const double side = c.ccw ? 1 : -1;
  EXPECT_EQ(state_at(*r, 0, 10 * side, c.pitch / 4), TopAbs_IN);
  // On the other side the helix is half a pitch higher, clear of the point when the pitch is coarse.
  if (c.pitch / 2 > 2) {
    EXPECT_EQ(state_at(*r, 0, -10 * side, c.pitch / 4), TopAbs_OUT);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Coils,
                         ::testing::Values(CoilCase{"ThreeTurnsCounterClockwise", 3, true},
                                           // Less than a turn never meets itself, whatever the pitch.
                                           CoilCase{"ThreeQuarterTurnOfAFinePitch", 0.75, true, 1},
                                           CoilCase{"ThreeTurnsClockwise", 3, false}, CoilCase{"FiveTurns", 5, true},
                                           CoilCase{"TwoAndAHalfTurns", 2.5, true},
                                           // One edge of helix over this many turns lost volume or failed.
                                           CoilCase{"FortyTurnsKeepTheirVolume", 40, true},
                                           // So steep a sweep came out inside out, its volume negative.
                                           CoilCase{"SteepPitchIsNotInsideOut", 1, true, 1e9}),
                         testing::by_label);

// Faces that wrapped a whole turn round the axis came out of the display mesh half missing.
TEST_F(KernelTest, EveryTurnOfACoilIsMeshedForDisplay) {
  ShapeHandle profile = ring_profile(10, 1);
  auto coil = make_coil(profile, {0, 0, 0}, {0, 0, 1}, 5, 5, true);
  ASSERT_TRUE(coil.ok()) << coil.error();
  const testing::Blob mesh = testing::read_blob(take(tessellate_shape(*coil, 0.05, 0.35)));
  // The mesh's polygons sit inside the round tube: some per cent short of its volume, never half.
  EXPECT_NEAR(testing::enclosed_volume(mesh), 5 * kPerTurn, 0.1 * 5 * kPerTurn);
}

TEST_F(KernelTest, ACoilLeavesTheHolesOfItsProfileOut) {
  ShapeHandle ring = ring_profile(10, 1, 0.5);
  auto r = make_coil(ring, {0, 0, 0}, {0, 0, 1}, 5, 2, true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NEAR(testing::volume(*r), kPerTurn * 2, 1e-3 * kPerTurn);
}

struct CoilRefusal {
  const char* label;
  double centre, pitch, turns;
  Vec3 axis;
  const char* text;
};

class CoilRefusals : public KernelTestP<CoilRefusal> {};

TEST_P(CoilRefusals, FailWithAPlainText) {
  const CoilRefusal& c = GetParam();
  ShapeHandle profile = ring_profile(c.centre, 1);
  auto r = make_coil(profile, {0, 0, 0}, c.axis, c.pitch, c.turns, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), c.text);
}

constexpr const char* kTurns = "a coil needs a positive number of turns and a pitch other than 0";
constexpr const char* kOverlap = "the coil's turns would run into each other: its pitch is smaller than the profile";
constexpr const char* kAxis = "the coil profile must lie beside its axis, clear of it";

INSTANTIATE_TEST_SUITE_P(
    Table, CoilRefusals,
    ::testing::Values(
        CoilRefusal{"CentreOnTheAxis", 0, 5, 3, {0, 0, 1}, "profile centre lies on the axis"},
        CoilRefusal{"NoTurns", 10, 5, 0, {0, 0, 1}, kTurns}, CoilRefusal{"NegativeTurns", 10, 5, -2, {0, 0, 1}, kTurns},
        CoilRefusal{"EndlessTurns", 10, 5, INFINITY, {0, 0, 1}, kTurns},
        CoilRefusal{"NaNPitch", 10, NAN, 3, {0, 0, 1}, kTurns}, CoilRefusal{"FlatSpiral", 10, 0, 3, {0, 0, 1}, kTurns},
        // The profile is 2 tall: a pitch below that runs each turn into the next.
        CoilRefusal{"TurnsOverlap", 10, 1.5, 3, {0, 0, 1}, kOverlap},
        CoilRefusal{"TurnsOverlapGoingDown", 10, -1.5, 3, {0, 0, 1}, kOverlap},
        CoilRefusal{"ProfileAcrossTheAxis", 0.5, 5, 3, {0, 0, 1}, kAxis},
        CoilRefusal{"ProfileTouchingTheAxis", 1, 5, 3, {0, 0, 1}, kAxis},
        CoilRefusal{"TooManyTurns", 10, 5, 101, {0, 0, 1}, "coil of more than 100 turns is too long to model"}),
    testing::by_label);

TEST_F(KernelTest, CoilAboutAZeroAxisFailsWithAPlainText) {
  ShapeHandle profile = ring_profile(10, 1);
  auto r = make_coil(profile, {0, 0, 0}, {0, 0, 0}, 5, 3, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "coil axis has no direction");
}

}  // namespace
}  // namespace korvel
