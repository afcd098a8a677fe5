// Shells whose wall meets itself across the body (as thick as half a section, as deep as the body toward the
// open face, a hole's wall grown onto a side wall), rebuilt as whole documents: each is the right solid, whose
// report is that of its own STEP export, or a refusal that says which wall fits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "shell_walls.h"

namespace korvel {
namespace {

constexpr double kPi = std::numbers::pi;

struct WallRow {
  const char* label;
  std::vector<std::string> features;
  double volume;      // of the shelled body when it is built
  std::string error;  // the refusal's text; empty: built
};

void PrintTo(const WallRow& r, std::ostream* os) { *os << r.label; }

std::string closes(const char* wall, const char* width, const char* how, const char* limit) {
  return std::string("shell failed - a wall of ") + wall + " mm closes the " + width + " mm " + how +
         " cavity (use a wall thinner than " + limit + " mm)";
}

// The L of 40 by 30 with arms 15 wide, its inner corner rounded by 5, 20 high.
std::vector<std::string> l_part(double wall) {
  return {polygon_extrusion("s1", "e1", {{{0, 0}}, {{40, 0}}, {{40, 15}}, {{15, 15}}, {{15, 30}}, {{0, 30}}}, 20),
          fillet_at("f1", 15, 15, 10, 5), shell_at({{40, 7.5, 10}}, wall)};
}

// The hole's wall of 6 around radius 3 reaches past the side walls (6 from y = 0 and y = 20) over the cavity's
// whole width: the cavity is [6, 34] x [6, 14] x [6, 10] less the disc of radius 9 about (17, 10).
double hole_row_volume() {
  const double lens = 2 * (4 * std::sqrt(65.0) + 81 * std::asin(4.0 / 9));
  return 40 * 20 * 10 - kPi * 9 * 10 - 4 * (28 * 8 - lens);
}

const std::vector<WallRow>& rows() {
  const double corner = 1 - kPi / 4;
  static const std::vector<WallRow> all = {
      {"BlockWall15Top", {box_features(40, 30, 20), shell_at({{20, 15, 20}}, 15)}, 0, closes("15", "30", "wide", "15")},
      {"BlockWall15_01Top",
       {box_features(40, 30, 20), shell_at({{20, 15, 20}}, 15.01)},
       0,
       closes("15.01", "30", "wide", "15")},
      {"BlockWall15TopAndBottom",
       {box_features(40, 30, 20), shell_at({{20, 15, 20}, {20, 15, 0}}, 15)},
       0,
       closes("15", "30", "wide", "15")},
      {"BlockWall10Front",
       {box_features(40, 30, 20), shell_at({{20, 0, 10}}, 10)},
       0,
       closes("10", "20", "wide", "10")},
      {"BlockWall10BothEnds",
       {box_features(40, 30, 20), shell_at({{0, 15, 10}, {40, 15, 10}}, 10)},
       0,
       closes("10", "20", "wide", "10")},
      {"SlabWall20Top",
       {box_features(100, 100, 20), shell_at({{50, 50, 20}}, 20)},
       0,
       closes("20", "20", "deep", "20")},
      {"SlabWall20_01Top",
       {box_features(100, 100, 20), shell_at({{50, 50, 20}}, 20.01)},
       0,
       closes("20.01", "20", "deep", "20")},
      {"SlabWall25Top",
       {box_features(100, 100, 20), shell_at({{50, 50, 20}}, 25)},
       0,
       closes("25", "20", "deep", "20")},
      {"TrayWall12Top", {box_features(60, 60, 10), shell_at({{30, 30, 10}}, 12)}, 0, closes("12", "10", "deep", "10")},
      {"PlateWall2Top", {box_features(40, 30, 2), shell_at({{20, 15, 2}}, 2)}, 0, closes("2", "2", "deep", "2")},
      {"RibWallHalfItsWidthBottom",
       {box_features(20, 10, 5),
        polygon_extrusion("s2", "e2", {{{0, 4.5}}, {{20, 4.5}}, {{20, 5.5}}, {{0, 5.5}}}, 3, 5, "join"),
        shell_at({{10, 2, 0}}, 0.5)},
       0,
       closes("0.5", "1", "wide", "0.5")},
      {"HoleWallGrownOntoTheSideWalls",
       {box_features(40, 20, 10), hole_cut("s2", "c2", 17, 10, 3, 10), shell_at({{2, 2, 10}}, 6)},
       hole_row_volume(),
       ""},
      {"LPartConcaveRoundFarEndOpen", l_part(6), 20 * (825 + 25 * corner) - 8 * (147 + 121 * corner), ""},
      // Neighbours of the rows above, whose walls do not meet.
      {"BlockWall14_99Top",
       {box_features(40, 30, 20), shell_at({{20, 15, 20}}, 14.99)},
       24000 - (40 - 29.98) * (30 - 29.98) * (20 - 14.99),
       ""},
  };
  return all;
}

class ShellWalls : public ::testing::TestWithParam<WallRow> {};

TEST_P(ShellWalls, BuildTheRightSolidOrRefuseWithTheWallThatFits) {
  const WallRow& row = GetParam();
  auto doc = document_from_json(features_doc(row.features));
  ASSERT_TRUE(doc.ok()) << doc.error();
  RebuildOutput out = rebuild_document(*doc);
  const FeatureStatus& shell = out.features.back();
  if (!row.error.empty()) {
    EXPECT_FALSE(shell.ok);
    EXPECT_EQ(shell.error.value_or(""), row.error);
    return;
  }
  ASSERT_TRUE(shell.ok) << shell.error.value_or("");
  ASSERT_EQ(out.bodies.size(), 1u);
  EXPECT_NEAR(out.infos[0].volume, row.volume, 1e-6 * row.volume);
  EXPECT_EQ(occt_count_solids(out.bodies[0].raw()), 1);
  EXPECT_TRUE(shape_is_valid(out.bodies[0]));
  expect_report_is_export(out, 0, row.label);
}

INSTANTIATE_TEST_SUITE_P(IssueTable, ShellWalls, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.label); });

// Thickening a body inwards shares the shell's offset: past half the block's height its walls meet.
TEST(InwardThicken, PastHalfTheBodyIsRefusedWithTheDepthThatFits) {
  for (const auto& [distance, error] : std::vector<std::pair<double, std::string>>{
           {-15, "offset failed - an offset of 15 mm inwards closes the 20 mm wide body (use less than 10 mm)"},
           {-2, ""}}) {
    auto doc = document_from_json(
        features_doc({box_features(40, 30, 20), R"({"id":"t","type":"thicken","body":0,"distance":)" +
                                                    num_text(distance) + R"(,"mode":"body"})"}));
    ASSERT_TRUE(doc.ok()) << doc.error();
    RebuildOutput out = rebuild_document(*doc);
    EXPECT_EQ(out.features.back().error.value_or(""), error) << distance;
    if (error.empty()) {
      ASSERT_EQ(out.bodies.size(), 1u);
      EXPECT_NEAR(std::abs(out.infos[0].volume), 36 * 26 * 16, 1e-6 * 36 * 26 * 16);
    }
  }
}

}  // namespace
}  // namespace korvel
