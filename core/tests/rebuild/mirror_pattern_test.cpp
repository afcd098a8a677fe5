// Mirror and the three patterns, of whole bodies and of recorded features, rebuilt through the kernel:
// statuses, body counts, volumes and solids.
#include <gtest/gtest.h>

#include <numbers>

#include "fixture.h"
#include "outcome.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;
// The sources: e1, a 30 x 10 x 10 bar with h1, a 4 mm hole cut at (5, 5); p1, a 5 mm cube at
// (0..5, 20..25, 0..5) made as a new body.
const double hole = pi * 4 * 10;
const double bar = 3000 - hole;

// The sources followed by the features under test; the last one has the id "x".
std::string with_sources(const std::string& features) {
  std::string text = read_fixture("pattern_sources.json");
  return text.insert(text.rfind(']'), "," + features);
}

// A through hole of diameter 2 drilled into the bar's top at (20, 5).
const std::string small_hole =
    R"({"id":"h9","type":"hole","body":0,"normal":[0,0,1],"diameter":2,"depth":0,"positions":[[20,5,10]],"through":true},)";
const double small = pi * 10;

const std::string points_sketch =
    R"({"id":"s9","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[],"geom":[)";

// Body 2: a 5 mm plate of (n + 1) x (n + 1) times 5 mm at x = 100, with n x n holes of radius 1 drilled through it
// 5 mm apart.
std::string holed_plate(int n) {
  const double side = 5.0 * (n + 1);
  const auto num = [](double v) { return std::to_string(v); };
  const auto pt = [&](double x, double y) { return "[" + num(100 + x) + "," + num(y) + "]"; };
  std::string positions;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      positions += (positions.empty() ? "[" : ",[") + num(105 + 5.0 * i) + "," + num(5 + 5.0 * j) + ",5]";
  const std::string corners[] = {pt(0, 0), pt(side, 0), pt(side, side), pt(0, side)};
  std::string loop;
  for (int k = 0; k < 4; ++k)
    loop += std::string(k ? "," : "") + R"({"k":"line","a":)" + corners[k] + R"(,"b":)" + corners[(k + 1) % 4] + "}";
  return R"({"id":"s8","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[)"
         R"({"loops":[[)" +
         loop +
         R"(]]}]},{"id":"e8","type":"extrude","sketch":"s8","distance":5},)"
         R"({"id":"h8","type":"hole","body":2,"normal":[0,0,1],"diameter":2,"depth":0,"through":true,"positions":[)" +
         positions + "]},";
}

struct PatternCase {
  const char* name;
  std::string features;
  std::string error;  // of "x"; empty: it succeeded
  std::vector<BodyWant> bodies;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class MirrorAndPatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MirrorAndPatterns, GiveTheCopiesTheirCountsAndVolumes) {
  const PatternCase& c = GetParam();
  const int registry_before = occt_registry_count();
  {
    const RebuildOutput out = rebuild_text(with_sources(c.features));
    EXPECT_EQ(error_of(out, "x"), c.error);
    expect_bodies(out, c.bodies);
  }
  EXPECT_EQ(occt_registry_count(), registry_before) << "every copy and every union is released";
}

const BodyWant E1{"e1", bar, 1}, P1{"p1", 125, 1};

INSTANTIATE_TEST_SUITE_P(
    Table, MirrorAndPatterns,
    ::testing::Values(
        // Mirror of a whole body: fused with it, or a new body; a copy that does not touch stays a solid apart.
        PatternCase{"MirrorBodyMerged",
                    R"({"id":"x","type":"mirror","body":0,"origin":[0,0,0],"normal":[1,0,0]})",
                    "",
                    {{"e1", 2 * bar, 1, {{-30, 30}}}, P1}},
        PatternCase{"MirrorBodyAsNewBody",
                    R"({"id":"x","type":"mirror","body":0,"origin":[0,0,0],"normal":[-3,0,0],"merge":false})",
                    "",
                    {{"e1", bar, 1, {{0, 30}}}, P1, {"x", bar, 1, {{-30, 0}}}}},
        PatternCase{"MirrorBodyApartKeepsTwoSolids",
                    R"({"id":"x","type":"mirror","body":1,"origin":[10,0,0],"normal":[1,0,0]})",
                    "",
                    {E1, {"p1", 250, 2, {{0, 20}}}}},
        PatternCase{"MirrorZeroNormalIsTheIdentity",
                    R"({"id":"x","type":"mirror","body":1,"origin":[10,0,0],"normal":[0,0,0]})",
                    "",
                    {E1, {"p1", 125, 1, {{0, 5}}}}},
        // A body symmetric about the mirror plane: the copy adds nothing, and the union of a body with itself ran for
        // minutes on larger parts.
        PatternCase{
            "MirrorBodyOnItsOwnPlaneOfSymmetry",
            R"({"id":"x","type":"mirror","body":1,"origin":[2.5,0,0],"normal":[1,0,0]})",
            "the mirrored copy lies exactly on the body: it is symmetric about the mirror plane (nothing to join)",
            {E1, P1}},
        PatternCase{"MirrorBodyMissing",
                    R"({"id":"x","type":"mirror","body":2,"origin":[0,0,0],"normal":[1,0,0]})",
                    "mirror body missing",
                    {E1, P1}},
        // Mirror of features: a cut reaches the mirrored place; a new body joins what it touches.
        PatternCase{"MirrorCutFeature",
                    R"({"id":"x","type":"mirror","body":9,"origin":[15,0,0],"normal":[1,0,0],"features":["h1"]})",
                    "",
                    {{"e1", 3000 - 2 * hole, 1}, P1}},
        PatternCase{"MirrorNewBodyFeatureJoinsWhatItTouches",
                    R"({"id":"x","type":"mirror","body":0,"origin":[0,17.5,0],"normal":[0,1,0],"features":["p1"]})",
                    "",
                    {{"e1", bar + 125, 1}, P1}},
        PatternCase{
            "MirrorHoleFeatureCutsTheMirroredDrill",
            small_hole + R"({"id":"x","type":"mirror","body":0,"origin":[15,0,0],"normal":[1,0,0],"features":["h9"]})",
            "",
            {{"e1", bar - 2 * small, 1}, P1}},
        PatternCase{"MirrorUnknownFeature",
                    R"({"id":"x","type":"mirror","body":0,"origin":[0,0,0],"normal":[1,0,0],"features":["zz"]})",
                    "patterned feature not found or failed",
                    {E1, P1}},
        // Rectangular patterns of a body: one body, of separate solids or of one united solid.
        PatternCase{
            "RectBodyTwoDirections",
            R"({"id":"x","type":"patternRect","body":1,"dir1":[1,0,0],"count1":3,"spacing1":10,"dir2":[0,0,1],"count2":2,"spacing2":10})",
            "",
            {E1, {"p1", 750, 6, {{0, 25}}}}},
        PatternCase{"RectBodyOverlappingCopiesUnite",
                    R"({"id":"x","type":"patternRect","body":1,"dir1":[1,0,0],"count1":3,"spacing1":3})",
                    "",
                    {E1, {"p1", 275, 1, {{0, 11}}}}},
        PatternCase{
            "RectBodyHundredApart",
            R"({"id":"x","type":"patternRect","body":1,"dir1":[1,0,0],"count1":10,"spacing1":10,"dir2":[0,0,1],"count2":10,"spacing2":10})",
            "",
            {E1, {"p1", 12500, 100, {{0, 95}}}}},
        PatternCase{
            "RectBodyHundredOverlapping",
            R"({"id":"x","type":"patternRect","body":1,"dir1":[1,0,0],"count1":10,"spacing1":3,"dir2":[0,0,1],"count2":10,"spacing2":3})",
            "",
            {E1, {"p1", 32 * 32 * 5, 1, {{0, 32}}}}},
        PatternCase{"RectCountZeroCountsAsOne",
                    R"({"id":"x","type":"patternRect","body":1,"dir1":[1,0,0],"count1":0,"spacing1":10})",
                    "",
                    {E1, P1}},
        PatternCase{
            "RectSecondCountWithoutDirectionRepeatsTheFirstColumn",
            R"({"id":"x","type":"patternRect","body":1,"dir1":[1,0,0],"count1":2,"spacing1":10,"count2":2,"spacing2":10})",
            "",
            {E1, {"p1", 250, 2, {{0, 15}}}}},
        PatternCase{"RectBodyMissing",
                    R"({"id":"x","type":"patternRect","body":7,"dir1":[1,0,0],"count1":2,"spacing1":10})",
                    "pattern body missing",
                    {E1, P1}},
        PatternCase{"RectTooManyInstances",
                    R"({"id":"x","type":"patternRect","body":1,"dir1":[1,0,0],"count1":100001,"spacing1":10})",
                    "pattern has too many instances (at most 10000)",
                    {E1, P1}},
        PatternCase{
            "RectCountsWhoseProductOverflows",
            R"({"id":"x","type":"patternRect","body":1,"dir1":[1,0,0],"count1":5000000000,"spacing1":1,"dir2":[0,1,0],"count2":5000000000,"spacing2":1})",
            "pattern has too many instances (at most 10000)",
            {E1, P1}},
        // Rectangular patterns of features.
        PatternCase{
            "RectCutFeatureWithUnnormalisedDirection",
            R"({"id":"x","type":"patternRect","body":1,"features":["h1"],"dir1":[2,0,0],"count1":3,"spacing1":10})",
            "",
            {{"e1", 3000 - 3 * hole, 1}, P1}},
        PatternCase{
            "RectUnknownFeatureAfterOneApplied",
            R"({"id":"x","type":"patternRect","body":0,"features":["h1","zz"],"dir1":[1,0,0],"count1":2,"spacing1":10})",
            "patterned feature not found or failed",
            {{"e1", 3000 - 2 * hole, 1}, P1}},
        PatternCase{
            "PatternOfAPatternIsNotRecorded",
            R"({"id":"x1","type":"patternRect","body":0,"features":["h1"],"dir1":[1,0,0],"count1":2,"spacing1":10},)"
            R"({"id":"x","type":"patternRect","body":0,"features":["x1"],"dir1":[0,1,0],"count1":2,"spacing1":1})",
            "patterned feature not found or failed",
            {{"e1", 3000 - 2 * hole, 1}, P1}},
        // Circular patterns: a full turn shares the copies out, any other angle ends on it.
        PatternCase{"CircBodyFullTurn",
                    R"({"id":"x","type":"patternCirc","body":1,"origin":[0,0,0],"axis":[0,0,1],"count":4,"angle":360})",
                    "",
                    {E1, {"p1", 500, 4, {{-25, 25}}}}},
        PatternCase{"CircBodyQuarterTurnEndsOnTheAngle",
                    R"({"id":"x","type":"patternCirc","body":1,"origin":[0,0,0],"axis":[0,0,5],"count":4,"angle":90})",
                    "",
                    {E1, {"p1", 500, 4, {{-25, 5}}}}},
        // Four turns of the bar about its centre cross there, and each copy fills the others' holes.
        PatternCase{
            "CircBodyCopiesCrossingAtTheAxis",
            R"({"id":"x","type":"patternCirc","body":0,"origin":[15,5,0],"axis":[0,0,1],"count":4,"angle":360})",
            "",
            {{"e1", 5000, 1, {{0, 30}}}, P1}},
        // Copies in the body's own place are left out, as their union is the body; a body that repeats itself at
        // the pattern's angle is refused before any boolean.
        PatternCase{"CircBodyAngleZeroPutsEveryCopyInPlace",
                    R"({"id":"x","type":"patternCirc","body":1,"origin":[0,0,0],"axis":[0,0,1],"count":6,"angle":0})",
                    "",
                    {E1, P1}},
        PatternCase{
            "CircBodyAboutItsOwnAxis",
            R"({"id":"x","type":"patternCirc","body":1,"origin":[2.5,22.5,0],"axis":[0,0,1],"count":4,"angle":360})",
            "copy 1 of the pattern lies exactly on the body: it repeats itself there (change the angle or the count)",
            {E1, P1}},
        PatternCase{
            "CircCutFeatureAboutItsOwnAxis",
            R"({"id":"x","type":"patternCirc","body":0,"features":["h1"],"origin":[5,5,0],"axis":[0,0,1],"count":3,"angle":360})",
            "copy 1 of the pattern lies exactly on feature h1: it repeats itself there (change the angle or the count)",
            {E1, P1}},
        // Two copies of a plate of 21 x 21 holes, one and two hole spacings along: the copies' hole walls lie on the
        // plate's, and their union took half a minute.
        PatternCase{
            "RectBodyOfManyHolesOnTheirOwnHoles",
            holed_plate(21) + R"({"id":"x","type":"patternRect","body":2,"dir1":[1,0,0],"count1":3,"spacing1":5})",
            "the pattern's copies lie on one another: 819 of their curved faces lie on faces of the body (of "
            "447 faces), too much to join in reasonable time - change the angle or the spacing, or pattern "
            "features in place of the whole body",
            {E1, P1, {"e8", 110 * 110 * 5 - 441 * pi * 5, 1}}},
        PatternCase{"CircCountOneMakesNoCopy",
                    R"({"id":"x","type":"patternCirc","body":1,"origin":[0,0,0],"axis":[0,0,1],"count":1,"angle":360})",
                    "",
                    {E1, P1}},
        PatternCase{
            "CircCutFeature",
            R"({"id":"x","type":"patternCirc","body":0,"features":["h1"],"origin":[15,5,0],"axis":[0,0,1],"count":2,"angle":360})",
            "",
            {{"e1", 3000 - 2 * hole, 1}, P1}},
        PatternCase{"CircBodyMissing",
                    R"({"id":"x","type":"patternCirc","body":2,"origin":[0,0,0],"axis":[0,0,1],"count":3,"angle":360})",
                    "pattern body missing",
                    {E1, P1}},
        // Sketch-driven patterns: the first point is the base, every other point one copy.
        PatternCase{"SketchBody",
                    points_sketch +
                        R"({"id":"a","k":"point","a":[0,0]},{"id":"l","k":"line","a":[0,0],"b":[9,9]},)"
                        R"({"id":"b","k":"point","a":[10,0]},{"id":"c","k":"point","a":[0,10],"construction":true}]},)"
                        R"({"id":"x","type":"patternSketch","body":1,"sketch":"s9"})",
                    "",
                    {E1, {"p1", 375, 3, {{0, 15}}}}},
        PatternCase{
            "SketchCutFeature",
            points_sketch +
                R"({"id":"a","k":"point","a":[0,0]},{"id":"b","k":"point","a":[10,0]},{"id":"c","k":"point","a":[20,0]}]},)"
                R"({"id":"x","type":"patternSketch","body":0,"features":["h1"],"sketch":"s9"})",
            "",
            {{"e1", 3000 - 3 * hole, 1}, P1}},
        PatternCase{"SketchWithOnePoint",
                    points_sketch + R"({"id":"a","k":"point","a":[0,0]},{"id":"l","k":"line","a":[0,0],"b":[9,9]}]},)"
                                    R"({"id":"x","type":"patternSketch","body":1,"sketch":"s9"})",
                    "sketch needs a base point plus at least one more point",
                    {E1, P1}},
        PatternCase{"SketchMissing",
                    R"({"id":"x","type":"patternSketch","body":1,"sketch":"s9"})",
                    "pattern sketch not found",
                    {E1, P1}}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
