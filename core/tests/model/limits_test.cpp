// The number limits of each kind, read from feature texts as a document holds them: values at the
// edge of a range pass, values past it fail with the feature's own plain text.
#include <gtest/gtest.h>

#include <string>

#include "model/document.h"
#include "model/limits.h"

namespace korvel {
namespace {

struct LimitCase {
  const char* feature;  // one feature object of a document
  const char* error;    // empty: within the limits
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.feature; }

class FeatureLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FeatureLimits, HoldEachNumberToItsKindsRange) {
  const LimitCase& c = GetParam();
  auto doc = document_from_json(std::string(R"({"features":[)") + c.feature + "]}");
  ASSERT_TRUE(doc.ok()) << doc.error();
  const Result<void> checked = limits::check_feature_numbers(doc->features.at(0).kind);
  EXPECT_EQ(checked.ok() ? "" : checked.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FeatureLimits,
    ::testing::Values(
        LimitCase{R"({"id":"r","type":"revolve","sketch":"s","axis":"a","angle":-360})", ""},
        LimitCase{R"({"id":"r","type":"revolve","sketch":"s","axis":"a","angle":360.5})",
                  "revolution angle must lie between -360\u00b0 and 360\u00b0"},
        LimitCase{R"({"id":"e","type":"extrude","sketch":"s","distance":1e12,"taper":89.9})", ""},
        LimitCase{R"({"id":"e","type":"extrude","sketch":"s","distance":10,"taper":360.5})",
                  "taper angle must lie between -360\u00b0 and 360\u00b0"},
        LimitCase{R"({"id":"e","type":"extrude","sketch":"s","distance":-1.5e12})",
                  "extrusion distance is longer than 1e12 mm"},
        LimitCase{R"({"id":"f","type":"smFlange","edge":{"body":0,"p":[1,2,3]},"angle":1e15,"length":5})",
                  "flange angle must lie between -360\u00b0 and 360\u00b0"},
        LimitCase{R"({"id":"f","type":"smFlange","edge":{"body":0,"p":[1e300,2,3]},"angle":90,"length":5})",
                  "picked edge lies more than 1e12 mm from the origin"},
        // A sketch's hole drills along the sketch's normal: its own stays unread.
        LimitCase{R"({"id":"h","type":"hole","body":0,"sketch":"s","normal":[0,0,0],"diameter":5,"depth":3})", ""},
        LimitCase{R"({"id":"h","type":"hole","body":0,"positions":[[0,0,0]],"normal":[0,0,0],"diameter":5,"depth":3})",
                  "hole direction has no length"},
        LimitCase{
            R"({"id":"h","type":"hole","body":0,"positions":[[0,0,0]],"normal":[0,0,1e-300],"diameter":5,"depth":3})",
            ""},
        LimitCase{R"({"id":"p","type":"patternCirc","body":0,"origin":[0,0,0],"axis":[0,0,0],"count":3,"angle":360})",
                  "pattern axis has no direction"},
        LimitCase{R"({"id":"p","type":"patternRect","body":0,"dir1":[1,0,0],"count1":10000,"spacing1":1e9})",
                  "pattern length is longer than 1e12 mm"},
        // A zero rotation axis means no rotation: it is not a direction the feature needs.
        LimitCase{R"({"id":"m","type":"moveBody","body":0,"rotateAxis":[0,0,0],"angle":90})", ""},
        LimitCase{
            R"({"id":"d","type":"draft","faces":[],"pull":[0,0,0],"angle":3,"fixedOrigin":[0,0,0],"fixedNormal":[0,0,0]})",
            ""},
        LimitCase{R"({"id":"s","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1e300,0,0],"normal":[0,0,1e-300]},)"
                  R"("regions":[{"loops":[[{"k":"circle","c":[0,0],"r":2e12}]]}]})",
                  "sketch radius is longer than 1e8 mm"},
        // Curves are held to a shorter reach than points: a long thin ellipse within 1e12 mm cut by a hole
        // ran past any time limit.
        LimitCase{R"({"id":"s","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
                  R"("regions":[{"loops":[[{"k":"ellipse","c":[0,0],"r":1e12,"r2":57,"rot":2}]]}]})",
                  "sketch radius is longer than 1e8 mm"},
        LimitCase{R"({"id":"s","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
                  R"("regions":[{"loops":[[{"k":"ellipse","c":[0,0],"r":1e8,"r2":57,"rot":2}]]}]})",
                  ""},
        LimitCase{R"({"id":"s","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
                  R"("regions":[{"loops":[[{"k":"arc","a":[0,-200],"b":[0,200],"m":[1e-5,0]},)"
                  R"({"k":"line","a":[0,200],"b":[0,-200]}]]}]})",
                  "sketch arc radius is longer than 1e8 mm"},
        LimitCase{R"({"id":"s","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
                  R"("regions":[{"loops":[[{"k":"arc","a":[0,-200],"b":[0,200],"m":[1e-3,0]},)"
                  R"({"k":"line","a":[0,200],"b":[0,-200]}]]}]})",
                  ""}));

TEST(ViewLimits, DirectionsNeedLengthAndMustCross) {
  EXPECT_TRUE(limits::check_view_numbers({{0, 0, 1e300}, {1e-300, 0, 0}, std::nullopt}).ok());
  EXPECT_EQ(limits::check_view_numbers({{0, 0, 0}, {1, 0, 0}, std::nullopt}).error(), "view direction has no length");
  EXPECT_EQ(limits::check_view_numbers({{0, 0, 1}, {0, 0, -3}, std::nullopt}).error(),
            "view x direction runs along the view direction");
}

}  // namespace
}  // namespace korvel
