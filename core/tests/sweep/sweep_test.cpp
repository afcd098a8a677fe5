// Sweeps of faces and wires along paths, surface sweeps and round pipes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/occt.h"
#include "kernel/occt_sweep.h"
#include "kernel_test.h"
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
const PlaneFrame kXY{0, 0, 0, 1, 0, 0, 0, 0, 1};

ShapeHandle disc(double r, double hole = 0) {
  std::vector<std::vector<Seg>> loops{{seg::Circle{{0, 0}, r}}};
  if (hole > 0) loops.push_back({seg::Circle{{0, 0}, hole}});
  return take(profile_face(kXY, loops));
}

ShapeHandle polyline(std::vector<Vec3> points) { return take(polyline_wire(points)); }
ShapeHandle up_10() { return polyline({{0, 0, 0}, {0, 0, 10}}); }
// Up 10, then 10 along +x: one right-angled corner.
ShapeHandle elbow() { return polyline({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}}); }

struct SolidSweep {
  const char* label;
  ShapeHandle (*profile)();
  ShapeHandle (*path)();
  double volume;
};

class SolidSweeps : public KernelTestP<SolidSweep> {};

TEST_P(SolidSweeps, GiveOneValidSolidOfTheProfilesAreaTimesThePathLength) {
  const SolidSweep& c = GetParam();
  ShapeHandle profile = c.profile(), path = c.path();
  auto r = sweep_profile(profile, path);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(testing::valid(*r));
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(testing::volume(*r), c.volume, 1e-4 * c.volume);
}

// A mitred corner adds as much as it takes away: the volume is the area times the centre line.
INSTANTIATE_TEST_SUITE_P(
    Table, SolidSweeps,
    ::testing::Values(SolidSweep{"CircleAlongALineIsACylinder", [] { return disc(1); }, up_10, 10 * kPi},
                      SolidSweep{"CircleRoundARightCorner", [] { return disc(1); }, elbow, 20 * kPi},
                      SolidSweep{"FaceWithAHoleIsATube", [] { return disc(2, 1); }, up_10, 30 * kPi},
                      SolidSweep{"TubeRoundARightCorner", [] { return disc(2, 1); }, elbow, 60 * kPi},
                      SolidSweep{"SquareAlongALine", [] { return testing::rect_face(-1, -1, 1, 1); }, up_10, 40}),
    testing::by_label);

TEST_F(KernelTest, AnOpenWireSweepsIntoASurface) {
  ShapeHandle line = take(path_wire(kXY, {seg::Line{{-1, 0}, {1, 0}}}));
  ShapeHandle path = up_10();
  for (auto* sweep : {&sweep_profile, &sweep_surface}) {
    auto r = (*sweep)(line, path);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(occt_count_solids(r->raw()), 0);
    EXPECT_NEAR(testing::area(*r), 20, 1e-6);
  }
}

TEST_F(KernelTest, SweepsRefuseProfilesAndPathsOfTheWrongKind) {
  ShapeHandle face = disc(1), path = up_10(), block = testing::box(0, 0, 0, 1, 1, 1);
  auto surface = sweep_surface(face, path);
  ASSERT_FALSE(surface.ok());
  EXPECT_EQ(surface.error(), "surface sweep needs a profile wire and a path");
  auto along_block = sweep_profile(face, block);
  ASSERT_FALSE(along_block.ok());
  EXPECT_EQ(along_block.error(), "the path is not a wire");
  auto of_block = sweep_profile(block, path);
  ASSERT_FALSE(of_block.ok());
  EXPECT_EQ(of_block.error(), "the sweep profile must be a face or a wire");
}

struct PipeCase {
  const char* label;
  double outer, inner;
  double volume;  // along the 20 mm straight path; 0 when refused
  const char* text;
};

class Pipes : public KernelTestP<PipeCase> {};

TEST_P(Pipes, AreRodsOrTubesAlongTheirPath) {
  const PipeCase& c = GetParam();
  ShapeHandle path = polyline({{0, 0, 0}, {0, 0, 20}});
  auto r = make_pipe(path, c.outer, c.inner, false);
  if (c.volume == 0) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.text);
    return;
  }
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(testing::valid(*r));
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(testing::volume(*r), c.volume, 1e-4 * c.volume);
}

constexpr const char* kThinner = "pipe: the wall must be thinner than the radius";
constexpr const char* kTooSmall = "pipe radius must be at least 0.001 mm";

INSTANTIATE_TEST_SUITE_P(
    Table, Pipes,
    ::testing::Values(PipeCase{"Rod", 5, 0, 25 * kPi * 20, ""}, PipeCase{"WallOfOne", 5, 4, 9 * kPi * 20, ""},
                      PipeCase{"BoreAsWideAsThePipe", 5, 5, 0, kThinner},
                      PipeCase{"BoreWiderThanThePipe", 5, 6, 0, kThinner}, PipeCase{"NegativeBore", 5, -1, 0, kThinner},
                      PipeCase{"NoRadius", 0, 0, 0, kThinner}, PipeCase{"NegativeRadius", -5, 0, 0, kThinner},
                      PipeCase{"InfiniteRadius", INFINITY, 0, 0, kThinner}, PipeCase{"NaNRadius", NAN, 0, 0, kThinner},
                      // Circles this small crashed OpenCASCADE's sweep.
                      PipeCase{"TinyRadius", 1e-5, 0, 0, kTooSmall}, PipeCase{"TinyBore", 5, 1e-9, 0, kTooSmall}),
    testing::by_label);

TEST_F(KernelTest, PipeCornersAreRoundedOrMitred) {
  ShapeHandle path = elbow();
  auto mitred = make_pipe(path, 1, 0, false);
  auto round = make_pipe(path, 1, 0, true);
  ASSERT_TRUE(mitred.ok()) << mitred.error();
  ASSERT_TRUE(round.ok()) << round.error();
  EXPECT_TRUE(testing::valid(*mitred));
  EXPECT_TRUE(testing::valid(*round));
  EXPECT_NEAR(testing::volume(*mitred), 20 * kPi, 1e-3);
  // The rounded elbow: both legs whole up to the corner (overlapping in a quarter of the two
  // cylinders' common body, 4/3) and a quarter ball round the outside of the bend.
  EXPECT_NEAR(testing::volume(*round), 20 * kPi - 4.0 / 3 + kPi / 3, 1e-3);
  // Just inside the outer corner of the bend: filled by the mitre, left out by the rounded elbow.
  EXPECT_EQ(state_at(*mitred, -0.9, 0, 10.9), TopAbs_IN);
  EXPECT_EQ(state_at(*round, -0.9, 0, 10.9), TopAbs_OUT);
  EXPECT_EQ(state_at(*round, -0.5, 0, 10.5), TopAbs_IN);
}

// Legs of 1 mm: a tube of radius 1 or more folds through itself at every bend. OpenCASCADE builds
// it and hands back a body that fails its own check; it must not pass for a pipe.
TEST_F(KernelTest, PipeTooThickForItsBendsFails) {
  ShapeHandle path = polyline({{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}});
  for (double radius : {0.99, 2.0, 1e6}) {
    for (bool round : {false, true}) {
      auto r = make_pipe(path, radius, 0, round);
      ASSERT_FALSE(r.ok()) << radius << (round ? " round" : " mitred");
      EXPECT_EQ(r.error(), "pipe failed (a bend is too tight for this diameter?)");
    }
  }
  auto thin = make_pipe(path, 0.3, 0, true);
  ASSERT_TRUE(thin.ok()) << thin.error();
  EXPECT_TRUE(testing::valid(*thin));
}

TEST_F(KernelTest, PipeAlongAPathWithoutDirectionOrNotAWireIsRefused) {
  ShapeHandle block = testing::box(0, 0, 0, 1, 1, 1);
  auto r = make_pipe(block, 1, 0, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the path is not a wire");
  const int none = 424242;
  EXPECT_EQ(occt_pipe(none, 1, 0, 0), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

}  // namespace
}  // namespace korvel
