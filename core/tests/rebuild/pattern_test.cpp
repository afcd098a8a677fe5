// Replaying recorded feature tools at other placements, patterning whole bodies, and the placements.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fixture.h"
#include "kernel/occt.h"
#include "rebuild/arms.h"
#include "rebuild/pattern.h"
#include "rebuild/rebuild.h"

namespace korvel {
namespace {

// Checks, by volume alone, how recorded feature tools and whole bodies are repeated at other
// placements, then checks the placement builders by themselves. Each fixture test starts from the
// same rebuilt state, body 0 the drilled bar and body 1 the cube, lets one pattern call change
// that state in place, and compares the volumes in body order. Placements list just the added
// copies, since the source already stands in the state. Refusals are checked for their text and
// for what they leave in the bodies.
constexpr double pi = std::numbers::pi;

// The 3x4 matrix is stored row by row, so the translation sits at indices 3, 7 and 11.
Transform3x4 shift(double x, double y, double z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}; }

std::vector<double> volumes(const std::vector<ShapeHandle>& bodies) {
  std::vector<double> v;
  for (const auto& b : bodies) v.push_back(body_info(b, "").volume);
  return v;
}

// The tolerance is relative, one part in ten thousand: about 0.29 for the drilled bar, 0.0125 for
// the cube. The size is asserted first, so the loop cannot index past a shorter result.
void expect_volumes(const std::vector<ShapeHandle>& bodies, const std::vector<double>& want) {
  const auto got = volumes(bodies);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4 * want[i]) << "body " << i;
}

// A 30 × 10 × 10 bar with one hole (h1, a cut) and a 5 mm cube beside it (p1, a new body).
class Patterns : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counted before any shape is built, so that TearDown can compare against it.
    registry_before_ = occt_registry_count();
    auto parsed = document_from_json(read_fixture("pattern_sources.json"));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    doc_ = std::move(*parsed);
    // Features are rebuilt in document order into one state, which collects both the bodies and
    // the tools that the tests replay.
    for (const auto& f : doc_.features) ASSERT_TRUE(rebuild_feature(f, state_).ok()) << f.id;
  }
  void TearDown() override {
    // The state still holds shape handles here; it must be emptied before the count, or these
    // would show up as leaked.
    state_ = RebuildState{};
    EXPECT_EQ(occt_registry_count(), registry_before_) << "every handle released";
  }
  // The bar less a hole of radius 2 through its 10 mm: 3000 - 40 pi, about 2874.3.
  const double bar_ = 3000 - pi * 4 * 10;
  Document doc_;
  RebuildState state_;
  int registry_before_ = 0;
};

// Two placements and the original hole make three, each taking 40 pi from the bar.
TEST_F(Patterns, ReplayedCutReachesEveryPlacement) {
  ASSERT_TRUE(replay_patterned_features(state_.bodies, state_.tools, {"h1"}, {shift(10, 0, 0), shift(20, 0, 0)}).ok());
  expect_volumes(state_.bodies, {3000 - 3 * pi * 4 * 10, 125});
}

// The copy adds its full 125 to the bar, so the two meet without sharing volume, while the source
// cube stays a body of its own.
TEST_F(Patterns, ReplayedNewBodyJoinsWhatItTouches) {
  ASSERT_TRUE(replay_patterned_features(state_.bodies, state_.tools, {"p1"}, {shift(0, -10, 0)}).ok());
  expect_volumes(state_.bodies, {bar_ + 125, 125});
}

// Ids are applied in the order given and nothing is rolled back: the copy of h1 is still in the
// bar after "zz" fails, hence two holes.
TEST_F(Patterns, UnknownFeatureFailsAfterEarlierIdsApplied) {
  auto r = replay_patterned_features(state_.bodies, state_.tools, {"h1", "zz"}, {shift(10, 0, 0)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "patterned feature not found or failed");
  expect_volumes(state_.bodies, {3000 - 2 * pi * 4 * 10, 125});
}

TEST_F(Patterns, NoPlacementsChangeNothing) {
  ASSERT_TRUE(replay_patterned_features(state_.bodies, state_.tools, {"h1"}, {}).ok());
  expect_volumes(state_.bodies, {bar_, 125});
}

// The copies stand 10 mm apart and the cube is 5 mm wide, so they never touch, yet they stay one
// body of 3 x 125 = 375. An index past the last body is an error.
TEST_F(Patterns, BodyPatternKeepsOneBodyOfSeparateCopies) {
  ASSERT_TRUE(pattern_body(state_.bodies, state_.tools, 1, {}, {shift(10, 0, 0), shift(20, 0, 0)}).ok());
  expect_volumes(state_.bodies, {bar_, 375});
  auto missing = pattern_body(state_.bodies, state_.tools, 5, {}, {shift(10, 0, 0)});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "pattern body missing");
}

// With feature ids given the body index is not used: 99 names no body and the call still succeeds.
TEST_F(Patterns, BodyPatternWithFeatureIdsReplaysThem) {
  ASSERT_TRUE(pattern_body(state_.bodies, state_.tools, 99, {"h1"}, {shift(20, 0, 0)}).ok());
  expect_volumes(state_.bodies, {3000 - 2 * pi * 4 * 10, 125});
}

Vec3 apply(const Transform3x4& t, const Vec3& p) {
  return {t[0] * p[0] + t[1] * p[1] + t[2] * p[2] + t[3], t[4] * p[0] + t[5] * p[1] + t[6] * p[2] + t[7],
          t[8] * p[0] + t[9] * p[1] + t[10] * p[2] + t[11]};
}

TEST_F(Patterns, CopiesThatOverlapAFewDeepAreJoined) {
  std::vector<Transform3x4> placements;
  for (int k = 1; k < 10; ++k) placements.push_back(shift(k, 0, 0));
  ASSERT_TRUE(pattern_body(state_.bodies, state_.tools, 1, {}, placements).ok());
  // Ten cubes 1 mm apart cover 5 + 9 = 14 mm along x, so the union is 14 x 5 x 5 = 350, not 10 x
  // 125.
  expect_volumes(state_.bodies, {bar_, 14 * 5 * 5});
}

// Ten thousand holes a micrometre apart lie all over one another: joining them would run for minutes.
TEST_F(Patterns, CopiesLyingOverOneAnotherThousandsDeepAreRefusedUpFront) {
  std::vector<Transform3x4> placements;
  // The last copy is shifted 9.999 mm; with holes 4 mm across, a point can lie under about 4000 of
  // them.
  for (int k = 1; k < 10000; ++k) placements.push_back(shift(0.001 * k, 0, 0));
  auto r = replay_patterned_features(state_.bodies, state_.tools, {"h1"}, placements);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "the instances overlap too much to be joined (space them at least the tool's size apart, or use fewer "
            "instances)");
  // The refusal comes before any cut, so the bar keeps its single hole.
  expect_volumes(state_.bodies, {bar_, 125});
}

TEST(PatternPlacements, CircularStepsAndSketchTranslations) {
  // The first two arguments are a range of instance numbers with the end left out: 1 to 4 gives
  // instances 1, 2 and 3, turned by 90, 180 and 270 degrees.
  const auto quarter = circular_pattern_transforms(1, 4, {0, 0, 0}, {0, 0, 1}, 90);
  ASSERT_EQ(quarter.size(), 3u);
  const Vec3 want[] = {{0, 10, 0}, {-10, 0, 0}, {0, -10, 0}};
  for (size_t i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(apply(quarter[i], {10, 0, 0})[k], want[i][k], 1e-9);
  // An empty range (3 to 3) and a reversed one (4 to 1) both give no placements.
  EXPECT_TRUE(circular_pattern_transforms(3, 3, {0, 0, 0}, {0, 0, 1}, 90).empty());
  EXPECT_TRUE(circular_pattern_transforms(4, 1, {0, 0, 0}, {0, 0, 1}, 90).empty());

  const auto moves = sketch_pattern_transforms({{10, 0, 0}, {0, 5, 0}}, {0, 0, 0});
  ASSERT_EQ(moves.size(), 2u);
  // With the reference point at the origin, each move equals its sketch point, and the entries are
  // compared exactly.
  EXPECT_EQ(moves[0], (Transform3x4{1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(moves[1], (Transform3x4{1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1, 0}));
}

}  // namespace
}  // namespace korvel
