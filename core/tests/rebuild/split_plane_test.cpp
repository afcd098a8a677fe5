// Splits whose plane lies outside the body: beside it the whole body is one half, far from it nothing is cut.
#include <gtest/gtest.h>

#include "outcome.h"
#include "plate_doc.h"

namespace korvel {
namespace {

struct PlaneCase {
  const char* name;
  Vec3 origin, normal;
  std::string error;  // empty: the split succeeds and the plate stays whole
};
void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.name; }

std::string split(const Vec3& o, const Vec3& n) {
  return R"({"id":"x","type":"split","body":0,"origin":[)" + num_text(o[0]) + "," + num_text(o[1]) + "," +
         num_text(o[2]) + R"(],"normal":[)" + num_text(n[0]) + "," + num_text(n[1]) + "," + num_text(n[2]) + "]}";
}

class SplitPlaneFarFromBody : public ::testing::TestWithParam<PlaneCase> {};

// A 40 x 20 x 10 plate: its diagonal is 45.8, so its cutting face reaches 101.7 from the plane.
TEST_P(SplitPlaneFarFromBody, FailsWhileAPlaneBesideTheBodyKeepsItWhole) {
  const PlaneCase& c = GetParam();
  const RebuildOutput out = rebuild_text(features_doc({plate_features(40, 20, 10), split(c.origin, c.normal)}));
  EXPECT_EQ(error_of(out, "x"), c.error);
  expect_bodies(out, {{"e1", 8000, 1, {{0, 40}}}});
}

const std::string kMisses = "the split plane does not cut the body";

INSTANTIATE_TEST_SUITE_P(Table, SplitPlaneFarFromBody,
                         ::testing::Values(PlaneCase{"far_ahead", {5000, 0, 0}, {1, 0, 0}, kMisses},
                                           PlaneCase{"far_behind", {-5000, 0, 0}, {1, 0, 0}, kMisses},
                                           PlaneCase{"five_hundred", {500, 0, 0}, {1, 0, 0}, kMisses},
                                           PlaneCase{"two_hundred", {200, 0, 0}, {1, 0, 0}, kMisses},
                                           PlaneCase{"far_above_off_axis", {9, -700, 900}, {0, 0, -1}, kMisses},
                                           PlaneCase{"close_beside", {45, 0, 0}, {1, 0, 0}, ""},
                                           PlaneCase{"touching", {40, 0, 0}, {-1, 0, 0}, ""},
                                           PlaneCase{"just_within_reach", {140, 0, 0}, {1, 0, 0}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
