// Picks moved by an edit of an earlier feature: a small move is followed onto the edge or face that moved,
// a pick about as near to two candidates is refused instead of acting on a guess.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "outcome.h"
#include "plate_doc.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;
const std::string kEdgeMoved = "the picked edge moved with an earlier change; pick it again";
const std::string kFaceMoved = "the picked face moved with an earlier change; pick it again";

// What a fillet of radius r takes from a straight edge of length l between two square faces.
double fillet_loss(double r, double l) { return (1 - pi / 4) * r * r * l; }

struct EdgeCase {
  const char* name;
  const char* kind;  // "fillet" or "chamfer"
  double height;     // of the 80 x 40 plate the edge was picked on at height 10
  std::string error;
  double loss;  // what the dress-up takes when it succeeds
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class EdgePickAfterEdit : public ::testing::TestWithParam<EdgeCase> {};

// The edge along y at x 80, z 10, picked when the plate was 10 high.
TEST_P(EdgePickAfterEdit, FollowsASmallMoveAndRefusesAGuess) {
  const EdgeCase& c = GetParam();
  const std::string size = std::string(c.kind) == "fillet" ? R"("radius":5)" : R"("distance":5)";
  const std::string dress = R"({"id":"x","type":")" + std::string(c.kind) +
                            R"(","edges":[{"body":0,"p":[80,20,10],"d":[0,1,0]}],)" + size + "}";
  const RebuildOutput out = rebuild_text(features_doc({plate_features(80, 40, c.height), dress}));
  EXPECT_EQ(error_of(out, "x"), c.error);
  expect_bodies(out, {{"e1", 80 * 40 * c.height - (c.error.empty() ? c.loss : 0), 1}});
  if (c.error.empty()) {
    // The rounded edge is the top one: the box keeps its height and loses its top corner.
    EXPECT_NEAR(out.infos[0].bbox[5], c.height, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EdgePickAfterEdit,
                         ::testing::Values(EdgeCase{"unchanged", "fillet", 10, "", fillet_loss(5, 40)},
                                           EdgeCase{"half_a_millimetre_up", "fillet", 10.5, "", fillet_loss(5, 40)},
                                           EdgeCase{"two_up", "fillet", 12, "", fillet_loss(5, 40)},
                                           // The pick lies exactly between the edges at z 0 and z 20.
                                           EdgeCase{"midway_between_two_edges", "fillet", 20, kEdgeMoved, 0},
                                           // 10 from the edge at z 0, 20 from the one at z 30: not clearly the nearer.
                                           EdgeCase{"twice_as_near", "fillet", 30, kEdgeMoved, 0},
                                           EdgeCase{"chamfer_two_up", "chamfer", 12, "", 12.5 * 40},
                                           EdgeCase{"chamfer_midway", "chamfer", 20, kEdgeMoved, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaceCase {
  const char* name;
  double tower;  // the tower on the plate reaches this far along x; the pick lay at x 45 when it reached 40
  std::string error;
};
void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

class FacePickAfterEdit : public ::testing::TestWithParam<FaceCase> {};

// An 80 x 40 x 10 plate with a tower 20 high on its left end; the picks lie on the plate's top at x 45.
std::vector<std::string> stepped_block(double tower) {
  return {plate_features(80, 40, 10), rect_extrusion("s2", "e2", 0, 0, tower, 40, 20, "join")};
}
double stepped_volume(double tower) { return 80 * 40 * 10 + tower * 40 * 10; }

TEST_P(FacePickAfterEdit, HoleFollowsASmallMoveAndRefusesAGuess) {
  const FaceCase& c = GetParam();
  auto features = stepped_block(c.tower);
  features.push_back(
      R"({"id":"x","type":"hole","body":0,"normal":[0,0,1],"diameter":6,"depth":0,"through":true,"positions":[[45,20,10]]})");
  const RebuildOutput out = rebuild_text(features_doc(features));
  EXPECT_EQ(error_of(out, "x"), c.error);
  // A followed hole still goes through the 10 mm plate below the step.
  expect_bodies(out, {{"e1", stepped_volume(c.tower) - (c.error.empty() ? 9 * pi * 10 : 0), 1}});
}

TEST_P(FacePickAfterEdit, ShellFollowsASmallMoveAndRefusesAGuess) {
  const FaceCase& c = GetParam();
  auto features = stepped_block(c.tower);
  features.push_back(R"({"id":"x","type":"shell","faces":[{"body":0,"p":[45,20,10],"d":[0,0,1]}],"thickness":1})");
  const RebuildOutput out = rebuild_text(features_doc(features));
  EXPECT_EQ(error_of(out, "x"), c.error);
  ASSERT_EQ(out.infos.size(), 1u);
  if (c.error.empty())
    EXPECT_LT(out.infos[0].volume, stepped_volume(c.tower) / 2) << "hollowed";
  else
    expect_close(out.infos[0].volume, stepped_volume(c.tower), "volume");
}

INSTANTIATE_TEST_SUITE_P(Table, FacePickAfterEdit,
                         ::testing::Values(FaceCase{"unchanged", 40, ""},
                                           // 1 from the plate's top, 10 from the tower's.
                                           FaceCase{"tower_grown_past_the_pick", 46, ""},
                                           // 5 from the plate's top, 10 from the tower's.
                                           FaceCase{"tower_grown_far_past_the_pick", 50, kFaceMoved}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
