// Documents with numbers far past the model's reach, directions of no length or written at scales
// whose squares under- or overflow: each fails the feature that holds them with a plain text, at once,
// and valid directions at any scale behave like unit ones.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "doc_case.h"
#include "model/limits.h"
#include "occt/kernel_error.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;

class HostileNumbers : public ::testing::TestWithParam<DocCase> {};

// Rebuilt directly these crashed the process or ran into the time limit before the numbers were checked.
TEST_P(HostileNumbers, FailTheirFeatureWithAPlainText) {
  check_document(GetParam(), [](const RebuildOutput& out) {
    for (const FeatureStatus& s : out.features)
      EXPECT_FALSE(names_kernel_class(s.error.value_or(""))) << s.id << ": " << *s.error;
  });
}

const std::string kFar = "sketch point lies more than 1e12 mm from the origin";
const std::string kTiltedLoft =
    "a loft through more than two sections with different numbers of curves needs its sections in parallel planes";
// Height / 6 × (bottom + 4 × middle + top); the middle is the mean of the rectangle and the circle.
const double kPrismatoidHalf = 20.0 / 6 * (200 + (200 + 4 * 60 + pi * 16) + pi * 16);
const double kPlate = 8000;
const double kHole = pi * 4 * 5;  // Ø4 × 5

INSTANTIATE_TEST_SUITE_P(
    Table, HostileNumbers,
    ::testing::Values(DocCase{"hostile_hole_circle_far.json", {{"s1", kFar}, {"e1", "sketch not found"}}, {}},
                      DocCase{"hostile_hole_circle_far_tapered.json", {{"s1", kFar}, {"e1", "sketch not found"}}, {}},
                      DocCase{"hostile_plane_origin_far.json",
                              {{"s1", "sketch plane origin lies more than 1e12 mm from the origin"},
                               {"e1", "sketch not found"}},
                              {}},
                      DocCase{"hostile_revolve_far.json", {{"s1", kFar}, {"r1", "sketch not found"}}, {}},
                      // Within reach, but its display mesh at 0.5 mm would have held the worker past any limit.
                      DocCase{"hostile_revolve_wide.json", {{"s1", ""}, {"r1", ""}}, {{"r1", pi*(1e18 - 100) * 10}}},
                      DocCase{"hostile_hole_directions.json",
                              {{"s1", ""}, {"e1", ""}, {"h1", "hole direction has no length"}, {"h2", ""}, {"h3", ""}},
                              {{"e1", kPlate - 2 * kHole}}},
                      DocCase{"hostile_draft_zero_pull.json",
                              {{"s1", ""}, {"e1", ""}, {"d1", "draft pull direction has no length"}},
                              {{"e1", kPlate}}},
                      // These three crashed the process or ran past any time limit with ordinary numbers.
                      DocCase{"hostile_taper_self_touching.json",
                              {{"s1", ""},
                               {"e1",
                                "taper -5\u00b0 does not fit this profile over that distance (a tapered "
                                "profile must not touch itself)"}},
                              {}},
                      DocCase{"hostile_loft_tilted_middle.json", {{"s0", ""}, {"s1", ""}, {"l1", kTiltedLoft}}, {}},
                      // Parallel sections are matched safely, whatever their counts. Each half is near the
                      // prismatoid of a 20 × 10 rectangle and a circle of radius 4 over 20 mm.
                      DocCase{"loft_parallel_sections_of_different_counts.json",
                              {{"s0", ""}, {"s1", ""}, {"s2", ""}, {"l1", ""}},
                              {{"l1", kPrismatoidHalf * 2, false, -1, {{0, 40}}, 1, 0.05}}},
                      DocCase{"hostile_ellipse_long_thin.json",
                              {{"s1", "sketch radius is longer than 1e8 mm"}, {"e1", "sketch not found"}},
                              {}},
                      // The copies were shrunk and flipped (9,000 mm³) about an axis of no direction.
                      DocCase{"hostile_pattern_zero_axis.json",
                              {{"s1", ""}, {"e1", ""}, {"p1", "pattern axis has no direction"}},
                              {{"e1", kPlate}}}));

TEST(HostileNumbers, SheetFlangeAngleFarPastATurnFailsAtOnce) {
  auto doc = document_from_json(read_fixture("hostile_flange_angle.json"));
  ASSERT_TRUE(doc.ok()) << doc.error();
  RebuildOutput out = rebuild_document(*doc);
  ASSERT_EQ(out.features.size(), 3u);
  EXPECT_TRUE(out.features[1].ok) << out.features[1].error.value_or("");
  EXPECT_EQ(out.features[2].error.value_or(""), "flange angle must lie between -360\u00b0 and 360\u00b0");
  ASSERT_EQ(out.infos.size(), 1u);
  EXPECT_NEAR(out.infos[0].volume, 80 * 50 * 2, 1e-6) << "the sheet stays as it was";
}

// The scale-free direction: what the kernel layer and the arms make of a document's direction.
TEST(UnitDirection, AnyScaleGivesTheSameUnitVector) {
  // 1e-310 lies below the normal doubles, where 0.75 of it keeps only a few digits.
  for (double scale : {1e-300, 1e-310, 1.0, 1e300, 1.7e308}) {
    const Vec3 d = limits::unit_direction({0, 0.75 * scale, scale});
    EXPECT_NEAR(d[0], 0, 1e-12) << scale;
    EXPECT_NEAR(d[1], 0.6, 1e-12) << scale;
    EXPECT_NEAR(d[2], 0.8, 1e-12) << scale;
  }
  EXPECT_FALSE(limits::has_direction({0, 0, 0}));
  EXPECT_FALSE(limits::has_direction({0, 0, INFINITY}));
  EXPECT_TRUE(limits::has_direction({0, 0, -1e-300}));
}

// Kernel texts that name OpenCASCADE's classes never reach the user; the program's own texts pass.
TEST(KernelTexts, ThoseNamingAKernelClassAreRecognised) {
  for (const char* text :
       {"gp_Dir() - input vector has zero norm", "gp_Dir::CrossCross() - result vector has zero norm",
        "StdFail_NotDone", "BRepAlgoAPI_Cut failed", "Geom2d_Line: bad"})
    EXPECT_TRUE(names_kernel_class(text)) << text;
  for (const char* text : {"hole direction has no length", "cannot read /home/me/my_part.step", "kernel error",
                           "stopped after running past the time limit of 60 s"})
    EXPECT_FALSE(names_kernel_class(text)) << text;
}

}  // namespace
}  // namespace korvel
