// Documents with fillets, chamfers, shells, drafts, face deletions, thickenings, splits, combines, moved
// bodies and holes, rebuilt whole; every solid they make is also written to STEP and read back valid.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc_case.h"
#include "rebuild/arms.h"
#include "step_round_trip.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;
constexpr const char* kDraftAngle = "draft angle must lie between -90\u00b0 and 90\u00b0";
constexpr const char* kCountersinkAngle = "countersink angle must be greater than 0\u00b0 and less than 180\u00b0";

// What a fillet of radius r takes from a straight edge of length l between two square faces.
double fillet_loss(double r, double l) { return (1 - pi / 4) * r * r * l; }

// Plain drill tools inside a 10 mm plate: d 6 holes, a counterbore of d 10 x 2, a 90 degree countersink of d 10.
double bore(double depth) { return pi * 9 * depth; }
const double counterbored_through = pi * 25 * 2 + bore(8);
const double countersunk_through = pi * 2 / 3 * (25 + 15 + 9) + bore(8);
const double drill_point = pi * 9 * (3 / 1.6642794823505183) / 3;

// The groove of one turn of an internal M6 x 1 thread: the part of its cutting triangle outside the
// bore's wall, swept round at that part's centroid.
double tap_turn() {
  const double h = 0.6134, w = h * std::tan(pi / 6) + 0.02;
  return w * h * h / (h + 0.05) * 2 * pi * (3 + h / 3);
}

class DressUpDocuments : public ::testing::TestWithParam<DocCase> {};

TEST_P(DressUpDocuments, RebuildToExpectedBodiesThatSurviveASTEPRoundTrip) {
  check_document(GetParam(), step_round_trip);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DressUpDocuments,
    ::testing::Values(
        // f2's pick lies 2 mm above the edge it names (the box was taller when it was picked), carries no
        // name, and is pulled onto it along its direction; c1 names one edge twice; f6 points at the middle of
        // the box, far from any edge.
        DocCase{"fillet_and_chamfer.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"f1", ""},
                 {"f2", ""},
                 {"f3", "fillet failed (radius too large?)"},
                 {"f4", "nothing selected"},
                 {"f5", "referenced body missing"},
                 {"f6", "referenced edge no longer exists"},
                 {"c1", ""},
                 {"c2", "chamfer failed (distance too large?)"},
                 {"c3", "chamfer failed (distance too large?)"}},
                {{"e1", 1000 - fillet_loss(2, 10) - fillet_loss(1, 10) - 5, false, -1, {{0, 10}}, 1}}},
        // The picks of body 1 come first; f2 fails on body 0, so neither body is rounded by it.
        DocCase{
            "fillet_two_bodies.json",
            {{"s1", ""}, {"e1", ""}, {"s2", ""}, {"e2", ""}, {"f1", ""}, {"f2", "fillet failed (radius too large?)"}},
            {{"e1", 1000 - fillet_loss(1, 10), false, -1, std::nullopt, 1},
             {"e2", 1000 - 2 * fillet_loss(1, 10), false, -1, std::nullopt, 1}}},
        DocCase{"shell.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"s2", ""},
                 {"e2", ""},
                 {"h1", ""},
                 // A wall past half the box's width closes its cavity: refused with the wall that fits.
                 {"h2", "shell failed - a wall of 6 mm closes the 10 mm wide cavity (use a wall thinner than 5 mm)"},
                 {"h3", "nothing selected"}},
                {{"e1", 1000 - 8 * 8 * 10, false, -1, {{0, 10}}, 1}, {"e2", 1000, false, -1, std::nullopt, 1}}},
        // d1's pull and fixed normal are not unit vectors.
        DocCase{"draft.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"d1", ""},
                 {"d2", kDraftAngle},
                 {"d3", kDraftAngle},
                 {"d4", "draft pull direction has no length"},
                 {"d5", "face cannot be drafted (must be planar/ruled and touch the fixed plane)"}},
                {{"e1", 1000 - 500 * std::tan(5 * pi / 180), false, -1, {{0, 10}}, 1}}},
        DocCase{"delete_face.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"f1", ""},
                 {"x1", ""},
                 {"x2", "faces cannot be removed and healed (try fillets, chamfers or holes)"},
                 {"x3", "nothing selected"}},
                {{"e1", 1000, false, -1, {{0, 10}}, 1}}},
        // t1: three picks on one solid, three bodies; t2: three picks on one surface, one body; t3
        // offsets the box and ignores its picks; t4's "Body" is face mode.
        DocCase{"thicken.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"sl", ""},
                 {"sf", ""},
                 {"t1", ""},
                 {"t2", ""},
                 {"t3", ""},
                 {"t4", "select faces to thicken"},
                 {"t5", "body missing"},
                 {"t6", "body missing"},
                 {"t7", "referenced face no longer exists"},
                 {"t8", "thicken failed"}},
                {{"e1", 1600 + 30 * pi + 4 * pi / 3, false, -1, {{-1, 11}}, 1},
                 {"sf", 0, true, 50},
                 {"t1", 200, false, -1, {{10, 12}}, 1},
                 {"t1#2", 200, false, -1, {{10, 12}}, 1},
                 {"t1#3", 200, false, -1, {{10, 12}}, 1},
                 {"t2", 100, false, -1, {{0, 5}}, 1}}},
        // p1 keeps the upper half in place and appends the lower; p2 and p5 lie beyond the body, which
        // stays whole; p4's "Positive" keeps both sides; p8 splits a surface, which holds no volume.
        DocCase{"split.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"sl", ""},
                 {"sf", ""},
                 {"p1", ""},
                 {"p2", ""},
                 {"p3", "nothing of the body is on that side of the split plane"},
                 {"p4", ""},
                 {"p5", ""},
                 {"p6", "split body missing"},
                 {"p7", ""},
                 {"p8", "the split plane does not cut the body"}},
                {{"e1", 200, false, -1, {{5, 7}}, 1},
                 {"sf", 0, true, 50},
                 {"p1", 150, false, -1, {{0, 5}}, 1},
                 {"p4", 350, false, -1, {{0, 5}}, 1}}},
        // c0 uses only its base as a tool; c1 joins bodies 0 and 1 into body 2, which ends first and
        // takes the first body's key.
        DocCase{"combine.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"s2", ""},
                 {"e2", ""},
                 {"s3", ""},
                 {"e3", ""},
                 {"c0", ""},
                 {"c1", ""},
                 {"c2", "base body missing"},
                 {"c3", "tool body missing"}},
                {{"e1", 2500, false, -1, {{0, 10}}, 1}}},
        // c1 cuts with one tool listed twice and keeps it; c3's "new" joins two bodies apart.
        DocCase{"combine_cut_keep_tools.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"s2", ""},
                 {"e2", ""},
                 {"s3", ""},
                 {"e3", ""},
                 {"c1", ""},
                 {"c2", ""},
                 {"c3", ""}},
                {{"e1", 750 + 250, false, -1, {{0, 10}}, 2}, {"e3", 1000, false, -1, {{0, 5}}, 1}}},
        DocCase{"move_body.json",
                {{"s1", ""}, {"e1", ""}, {"m1", ""}, {"m2", ""}, {"m3", ""}, {"m4", "body missing"}},
                {{"e1", 1000, false, -1, {{20, 30}}, 1}, {"m1", 1000, false, -1, {{0, 10}}, 1}}},
        // h2's clicked position lies above the face and is pulled onto it; h6's counterbore is no wider
        // than the hole and its drill point is on a through hole; h7's "Counterbore" is a plain hole.
        DocCase{"holes.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"h1", ""},
                 {"h2", ""},
                 {"h3", ""},
                 {"h4", ""},
                 {"h5", ""},
                 {"h6", ""},
                 {"h7", ""}},
                {{"e1",
                  8000 - bore(5) - bore(10) - counterbored_through - countersunk_through - (bore(5) + drill_point) -
                      bore(10) - bore(5),
                  false,
                  -1,
                  {{0, 10}},
                  1}}},
        // r11's huge diameter takes the top 5 mm off the plate; r12's huge depth goes through what is left.
        DocCase{"hole_refusals.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"r1", kCountersinkAngle},
                 {"r2", kCountersinkAngle},
                 {"r3", kCountersinkAngle},
                 {"r4", "hole diameter must be greater than 0"},
                 {"r5", "hole diameter must be greater than 0"},
                 {"r6", "hole depth must be greater than 0"},
                 {"r7", "counterbore depth must be greater than 0"},
                 {"r8", "click on a face to place holes"},
                 {"r9", "hole target body missing"},
                 {"r10", "hole sketch not found"},
                 {"r11", ""},
                 {"r12", ""}},
                {{"e1", 4000 - bore(5), false, -1, {{0, 5}}, 1}}},
        // k1 marks two of its three points as centres; k2's normal points into the plate, so the
        // reversed try drills.
        DocCase{"hole_sketch.json",
                {{"s1", ""},
                 {"e1", ""},
                 {"k1", ""},
                 {"h1", ""},
                 {"k2", ""},
                 {"h2", ""},
                 {"k3", ""},
                 {"h3", "hole sketch has no points - add (center) points for hole centers"}},
                {{"e1", 8000 - 2 * bore(4) - 2 * bore(3), false, -1, {{0, 10}}, 1}}},
        // Tapped through a 30 x 15 x 10 plate over the material's length: the first 2 mm of the
        // counterbored hole's thread run in the counterbore's air, some 1.6 mm of the countersunk one's.
        DocCase{"hole_tapped.json",
                {{"s1", ""}, {"e1", ""}, {"t1", ""}, {"t2", ""}},
                {{"e1",
                  4500 - counterbored_through - countersunk_through - 16.4 * tap_turn(),
                  false,
                  -1,
                  {{0, 10}},
                  1,
                  1e-3}}},
        // t1's tap of length 0 threads the whole 6 mm; t2's quarter turn and t3's cosmetic tap cut none.
        DocCase{"hole_tap_lengths.json",
                {{"s1", ""}, {"e1", ""}, {"t1", ""}, {"t2", ""}, {"t3", ""}},
                {{"e1", 4500 - 3 * bore(6) - 6 * tap_turn(), false, -1, {{0, 10}}, 1, 1e-3}}}),
    [](const ::testing::TestParamInfo<DocCase>& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// Zero, huge and far-out numbers in the arms that change existing bodies each end in a plain status
// text naming the number, or in a body when they still describe one; none runs away. Tools and planes
// more than 1e12 mm out never finished in the kernel, a hole or counterbore 1e300 deep (a cylinder that
// OpenCASCADE makes endless) left an invalid body of two solids, and a zero hole direction showed the
// kernel's own class name: all are now refused before any kernel call, as is a move 1e13 mm away.
TEST(DegenerateDressUps, EndInAStatusTextOrABody) {
  check_document(DocCase{"degenerate_dressups.json",
                         {{"s1", ""},
                          {"e1", ""},
                          {"p1", "split plane point lies more than 1e12 mm from the origin"},
                          {"p3", "split plane normal has no length"},
                          {"f1", "fillet radius is longer than 1e12 mm"},
                          {"f2", "picked edge lies more than 1e12 mm from the origin"},
                          {"c1", "chamfer distance is longer than 1e12 mm"},
                          {"h1", "shell thickness is longer than 1e12 mm"},
                          {"h2", "shell thickness is longer than 1e12 mm"},
                          {"d1", "draft fixed plane point lies more than 1e12 mm from the origin"},
                          {"t1", "thicken distance is longer than 1e12 mm"},
                          {"t2", "thicken distance is longer than 1e12 mm"},
                          {"t3", "thicken distance is longer than 1e12 mm"},
                          {"o1", "hole depth is longer than 1e12 mm"},
                          {"o2", "hole direction has no length"},
                          {"o3", "hole position lies more than 1e12 mm from the origin"},
                          {"o4", "hole diameter is longer than 1e12 mm"},
                          {"o5", "thread of more than 500 turns is too long to model"},
                          {"o6", ""},
                          {"o7", "countersink diameter is longer than 1e12 mm"},
                          {"o8", "counterbore depth is longer than 1e12 mm"},
                          {"o9", ""},
                          {"m1", "body move is longer than 1e12 mm"},
                          {"b1", "tool body missing"},
                          // A normal of length 1e300 is a direction like any other.
                          {"p2", ""}},
                         {{"e1", 500 - pi * 3 - pi * 5, false, -1, {{5, 10}}, 1}}});
}

// The hole records its fused drill tools for mirrors and patterns; a failed hole records nothing.
TEST(HoleArm, RecordsItsToolsAsACutOfItsBody) {
  auto doc = document_from_json(read_fixture("holes.json"));
  ASSERT_TRUE(doc.ok()) << doc.error();
  const int before = occt_registry_count();
  {
    RebuildState state;
    for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(rebuild_feature(doc->features[i], state).ok());
    ASSERT_TRUE(state.tools.contains("h1"));
    const ToolEntry& tool = state.tools.at("h1");
    EXPECT_EQ(tool.op, Op::Cut);
    ASSERT_TRUE(tool.body.has_value());
    EXPECT_EQ(*tool.body, 0u);
    double props[5] = {};
    ASSERT_EQ(occt_mass_properties(tool.tool.raw(), props), 1);
    EXPECT_NEAR(props[0], pi * 9 * 5.01, 1e-6) << "the tool starts 0.01 mm outside the face";

    Hole refused = std::get<Hole>(doc->features[2].kind);
    refused.csAngle = 0;
    refused.holeType = "countersink";
    refused.csDiameter = 10;
    EXPECT_FALSE(rebuild_feature(Feature{"h9", false, refused, {}}, state).ok());
    EXPECT_FALSE(state.tools.contains("h9"));
  }
  EXPECT_EQ(occt_registry_count(), before);
}

}  // namespace
}  // namespace korvel
