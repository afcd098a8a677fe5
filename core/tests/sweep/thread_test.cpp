// The modelled thread cut into shafts and holes, and the parameters it refuses.
#include <gtest/gtest.h>

#include <Message_ProgressIndicator.hxx>

#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/occt.h"
#include "kernel/occt_thread.h"
#include "kernel/runtime/progress.h"
#include "kernel_test.h"
#include "occt/thread.h"
#include "occt_shapes.h"
#include "probe.h"
#include "test_shapes.h"

namespace korvel {
namespace {

using testing::KernelTest;
using testing::KernelTestP;
using testing::state_at;
using testing::upright_cylinder;
using testing::volume_of;

constexpr double kPi = std::numbers::pi;

// Inside the body, outside it (in the groove), as OpenCASCADE classifies the point.
// The groove's part inside the threaded surface: the cutting triangle below radius r, swept round
// its centroid's circle for `turns` turns.
double groove_volume(double r, double pitch, double turns, bool external) {
  const double h = 0.6134 * pitch;
  const double w = h * std::tan(kPi / 6) + 0.02 * pitch;
  const double area = w * h * h / (h + 0.05 * pitch);
  const double centroid = external ? r - h / 3 : r + h / 3;
  return area * 2 * kPi * centroid * turns;
}

TEST_F(KernelTest, ExternalThreadCutsARightHandGrooveStartingOnPlusY) {
  ShapeHandle shaft = upright_cylinder(5, 20);
  auto r = cut_thread(shaft, {0, 0, 0}, {0, 0, 1}, 5, 1, 10, true);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(testing::valid(*r));
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  // Half of the first quarter-width of the groove lies below the shaft's end face.
  const double removed = volume_of(shaft) - volume_of(*r);
  EXPECT_NEAR(removed, groove_volume(5, 1, 10, true), 0.03 * removed);
  // The groove starts on +Y and turns counter-clockwise seen from +Z while it rises:
  // a quarter turn on, at -X, it is 0.25 up; three quarters on, at +X, 0.75 up.
  EXPECT_EQ(state_at(*r, -4.8, 0, 1.25), TopAbs_OUT);
  EXPECT_EQ(state_at(*r, -4.8, 0, 1.75), TopAbs_IN);
  EXPECT_EQ(state_at(*r, 4.8, 0, 1.75), TopAbs_OUT);
  EXPECT_EQ(state_at(*r, 4.8, 0, 1.25), TopAbs_IN);
  // Past the threaded length the shaft is whole.
  EXPECT_EQ(state_at(*r, 4.8, 0, 12.75), TopAbs_IN);
  EXPECT_EQ(state_at(*r, -4.8, 0, 12.25), TopAbs_IN);
}

TEST_F(KernelTest, InternalThreadCutsIntoTheWallOfAHole) {
  ShapeHandle block = testing::box(20, 20, 10, gp_Pnt(-10, -10, 0));
  ShapeHandle bore = upright_cylinder(4, 10);
  ShapeHandle holed(static_cast<std::uint32_t>(occt_boolean(block.raw(), bore.raw(), 1)));
  ASSERT_TRUE(holed);
  auto r = cut_thread(holed, {0, 0, 10}, {0, 0, -1}, 4, 1, 10, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(testing::valid(*r));
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  const double removed = volume_of(holed) - volume_of(*r);
  EXPECT_NEAR(removed, groove_volume(4, 1, 10, false), 0.03 * removed);
  // The groove reaches 0.6134 into the wall and no further.
  EXPECT_EQ(occt_count_solids(holed.raw()), 1);
  double box[6];
  ASSERT_EQ(occt_bounding_box(r->raw(), box), 1);
  EXPECT_NEAR(box[0], -10, 1e-6);
}

struct Refusal {
  const char* label;
  double radius, pitch, length;
  bool external;
  const char* text;
  double start_z = 0;
};

class ThreadRefusals : public KernelTestP<Refusal> {};

TEST_P(ThreadRefusals, FailWithAPlainTextAndLeaveTheBody) {
  const Refusal& c = GetParam();
  ShapeHandle shaft = upright_cylinder(5, 20);
  const double before = volume_of(shaft);
  auto r = cut_thread(shaft, {0, 0, c.start_z}, {0, 0, 1}, c.radius, c.pitch, c.length, c.external);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), c.text);
  EXPECT_DOUBLE_EQ(volume_of(shaft), before);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, ThreadRefusals,
    ::testing::Values(Refusal{"PitchZero", 5, 0, 10, true, "thread pitch must be positive"},
                      Refusal{"PitchNegative", 5, -1, 10, true, "thread pitch must be positive"},
                      Refusal{"PitchNaN", 5, kNaN, 10, true, "thread pitch must be positive"},
                      Refusal{"PitchInfinite", 5, kInf, 10, true, "thread pitch must be positive"},
                      Refusal{"LengthInfinite", 5, 1, kInf, true, "thread radius and length must be finite numbers"},
                      Refusal{"RadiusZero", 0, 1, 10, true, "thread radius is too small for this pitch"},
                      Refusal{"RadiusNegativeInternal", -4, 1, 10, false, "thread radius is too small for this pitch"},
                      Refusal{"DeeperThanTheShaft", 0.5, 1, 10, true, "thread radius is too small for this pitch"},
                      Refusal{"TenThousandTurns", 5, 0.01, 100, true,
                              "thread of more than 500 turns is too long to model"},
                      Refusal{"RadiusFarOutsideTheBody", 50, 1, 2, true, "the thread could not be cut into the body"},
                      // The helix passes the shaft's box but not the shaft: every cut removes nothing.
                      Refusal{"PastTheEndOfTheShaft", 5, 1, 3, true, "the thread could not be cut into the body", 25}),
    testing::by_label);

TEST_F(KernelTest, ThreadRefusesAZeroAxisAndAnUnknownBody) {
  ShapeHandle shaft = upright_cylinder(5, 20);
  const double origin[3] = {0, 0, 0}, zero[3] = {0, 0, 0}, up[3] = {0, 0, 1};
  EXPECT_EQ(occt_thread(shaft.raw(), origin, zero, 5, 1, 10, 1), 0);
  EXPECT_EQ(error_text(), "thread axis has no direction");
  EXPECT_EQ(occt_thread(987654, origin, up, 5, 1, 10, 1), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

// Asks for a break at once, as a time limit that has run out does.
class BreakAtOnce : public Message_ProgressIndicator {
 public:
  Standard_Boolean UserBreak() override { return Standard_True; }
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}
};

TEST_F(KernelTest, ABreakOnTheCallingThreadStopsTheThread) {
  ShapeHandle shaft = upright_cylinder(5, 20);
  kernel::ThreadProgress progress(new BreakAtOnce);
  auto r = cut_thread(shaft, {0, 0, 0}, {0, 0, 1}, 5, 1, 10, true);
  EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace korvel
