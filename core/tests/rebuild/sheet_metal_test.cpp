// Sheet-metal parts rebuilt through the kernel: faces, flanges, contour flanges, lofted flanges and cuts,
// the sheet body kept at its place, pieces taken back by a failing feature, and the flat pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "kernel/naming/name_reading.h"
#include "kernel/naming/names.h"
#include "outcome.h"
#include "rebuild/sheet_rails.h"
#include "sheet/sheet.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;

std::string num(double v) {
  std::string s = std::to_string(v);
  return s;
}

std::string pt(double x, double y) { return "[" + num(x) + "," + num(y) + "]"; }

std::string line(double x0, double y0, double x1, double y1) {
  return R"({"k":"line","a":)" + pt(x0, y0) + R"(,"b":)" + pt(x1, y1) + "}";
}

// A closed loop through the points, as region segments.
std::string polygon_loop(const std::vector<std::array<double, 2>>& p) {
  std::string s = "[";
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    s += (i ? "," : "") + line(a[0], a[1], b[0], b[1]);
  }
  return s + "]";
}

std::string rect_loop(double x0, double y0, double x1, double y1) {
  return polygon_loop({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

std::string circle_loop(double cx, double cy, double r) {
  return R"([{"k":"circle","c":)" + pt(cx, cy) + R"(,"r":)" + num(r) + "}]";
}

std::string region(const std::vector<std::string>& loops) {
  std::string s = R"({"loops":[)";
  for (size_t i = 0; i < loops.size(); ++i) s += (i ? "," : "") + loops[i];
  return s + "]}";
}

std::string vec3(const std::array<double, 3>& v) { return "[" + num(v[0]) + "," + num(v[1]) + "," + num(v[2]) + "]"; }

std::string sketch(const std::string& id, const std::array<double, 3>& origin, const std::array<double, 3>& normal,
                   const std::vector<std::string>& regions, const std::string& geom = "") {
  std::string s = R"({"id":")" + id + R"(","type":"sketch","plane":{"origin":)" + vec3(origin) +
                  R"(,"xDir":[1,0,0],"normal":)" + vec3(normal) + R"(},"regions":[)";
  for (size_t i = 0; i < regions.size(); ++i) s += (i ? "," : "") + regions[i];
  s += "]";
  if (!geom.empty()) s += R"(,"geom":[)" + geom + "]";
  return s + "}";
}

std::string geom_line(const std::string& id, double x0, double y0, double x1, double y1) {
  return R"({"id":")" + id + R"(","k":"line","a":)" + pt(x0, y0) + R"(,"b":)" + pt(x1, y1) + "}";
}

std::string face(const std::string& id, const std::string& sk, double thickness = 2, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","type":"smFace","sketch":")" + sk + R"(","thickness":)" + num(thickness) +
         R"(,"bendRadius":2,"kFactor":0.44)" + extra + "}";
}

std::string flange(const std::string& id, const std::array<double, 3>& p, double angle = 90, double length = 20) {
  return R"({"id":")" + id + R"(","type":"smFlange","edge":{"body":0,"p":)" + vec3(p) + R"(},"angle":)" + num(angle) +
         R"(,"length":)" + num(length) + "}";
}

std::string document(const std::vector<std::string>& features) {
  std::string s = R"({"features":[)";
  for (size_t i = 0; i < features.size(); ++i) s += (i ? "," : "") + features[i];
  return s + "]}";
}

const std::array<double, 3> kOrigin{0, 0, 0}, kUp{0, 0, 1}, kDown{0, 0, -1};
// A 100 x 50 rectangle on the XY plane; its face of 2 mm lies from z 0 to 2.
const std::string kPlate = sketch("s1", kOrigin, kUp, {region({rect_loop(0, 0, 100, 50)})});

// The bend allowance of a 90° bend: R 2, t 2, k 0.44.
const double kBend90 = (0.44 * 2 + 2) * pi / 2;
// Volume of a 90° bend of R 2 in a 2 mm sheet, per mm of edge.
const double kBendSection = pi / 4 * (4 * 4 - 2 * 2);

struct Bounds {
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
};

Bounds outline_bounds(const FlatPattern& flat) {
  Bounds b;
  for (const auto& line : flat.outline)
    for (const auto& p : line) {
      b.x0 = std::min<double>(b.x0, p[0]);
      b.y0 = std::min<double>(b.y0, p[1]);
      b.x1 = std::max<double>(b.x1, p[0]);
      b.y1 = std::max<double>(b.y1, p[1]);
    }
  return b;
}

void expect_bounds(const FlatPattern& flat, double x0, double y0, double x1, double y1) {
  const Bounds b = outline_bounds(flat);
  EXPECT_NEAR(b.x0, x0, 1e-3) << "xmin";
  EXPECT_NEAR(b.y0, y0, 1e-3) << "ymin";
  EXPECT_NEAR(b.x1, x1, 1e-3) << "xmax";
  EXPECT_NEAR(b.y1, y1, 1e-3) << "ymax";
}

// Rebuilds the text and hands the output to `check`; every handle is released afterwards.
template <class Check>
void rebuild_and(const std::string& text, Check&& check) {
  const int before = occt_registry_count();
  {
    const RebuildOutput out = rebuild_text(text);
    check(out);
  }
  EXPECT_EQ(occt_registry_count(), before) << "every handle of the rebuild is released";
}

TEST(SheetMetal, FaceThenFlangeBendsAroundTheRadiusAndDevelopsWithTheBendAllowance) {
  rebuild_and(document({kPlate, face("f1", "s1"), flange("fl1", {100, 25, 2})}), [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "f1"), "");
    EXPECT_EQ(error_of(out, "fl1"), "");
    // The face, a quarter ring of R 2 to 4 along the 50 mm edge, and a 20 mm leg standing up.
    expect_bodies(out, {{"f1", 10000 + 50 * kBendSection + 20 * 50 * 2, 1, {{0, 104}}}});
    EXPECT_NEAR(out.infos[0].bbox[5], 2 + 2 + 20, 1e-4) << "the leg rises from the bend's end";
    ASSERT_TRUE(out.flat.has_value()) << out.flat_error.value_or("");
    EXPECT_NEAR(kBend90, 4.524, 1e-3);
    // The face, the bend zone and the leg end to end.
    expect_bounds(*out.flat, 0, 0, 100 + kBend90 + 20, 50);
    ASSERT_EQ(out.flat->bends.size(), 1u);
    const BendLine& b = out.flat->bends[0];
    EXPECT_NEAR(b.a[0], 100 + kBend90 / 2, 1e-9);
    EXPECT_NEAR(b.b[0], 100 + kBend90 / 2, 1e-9);
    EXPECT_NEAR(std::abs(b.b[1] - b.a[1]), 50, 1e-9);
    EXPECT_EQ(b.angle, 90);
    EXPECT_EQ(b.radius, 2);
    EXPECT_TRUE(b.up);
    EXPECT_EQ(out.flat->thickness, 2);
  });
}

// The names the flat pattern's lines carry at a point: the corner names of every line ending there.
std::set<std::string> corner_names_at(const FlatPattern& flat, double x, double y) {
  std::set<std::string> out;
  for (std::size_t i = 0; i < flat.outline.size() && i < flat.names.size(); ++i) {
    const auto& line = flat.outline[i];
    if (line.size() < 2) continue;
    if (std::hypot(line.front()[0] - x, line.front()[1] - y) < 1e-3) out.insert(flat.names[i].start);
    if (std::hypot(line.back()[0] - x, line.back()[1] - y) < 1e-3) out.insert(flat.names[i].end);
  }
  return out;
}

// A drawing's dimension across a flat pattern follows the sheet by these names: a flange 20 long, then 30, puts the
// leg's far corners 10 further out under the same names, and the face's corners stay where they are, under theirs.
TEST(SheetMetal, TheFlatPatternsCornersKeepTheirNamesAsTheFlangeGrows) {
  struct Seen {
    std::set<std::string> face_corner, leg_corner, other_leg_corner;
    FlatLineName bend;
  };
  // the plate drawn of sketch lines, whose ids name the face's sides
  const std::string plate = sketch("s1", kOrigin, kUp, {region({rect_loop(0, 0, 100, 50)})},
                                   geom_line("cb", 0, 0, 100, 0) + "," + geom_line("cr", 100, 0, 100, 50) + "," +
                                       geom_line("ct", 100, 50, 0, 50) + "," + geom_line("cl", 0, 50, 0, 0));
  std::vector<Seen> seen;
  for (const double length : {20.0, 30.0}) {
    SCOPED_TRACE(length);
    rebuild_and(document({plate, face("f1", "s1"), flange("fl1", {100, 25, 2}, 90, length)}),
                [&](const RebuildOutput& out) {
                  ASSERT_TRUE(out.flat.has_value()) << out.flat_error.value_or("");
                  const FlatPattern& flat = *out.flat;
                  ASSERT_EQ(flat.names.size(), flat.outline.size());
                  const double far = 100 + kBend90 + length;
                  expect_bounds(flat, 0, 0, far, 50);
                  // every line lies on sides of the pieces: the long ones on the face's, the bend's and the leg's
                  for (const FlatLineName& n : flat.names) {
                    EXPECT_NE(n.edge, "");
                    EXPECT_FALSE(n.edge_ordinal) << n.edge;
                  }
                  Seen s{corner_names_at(flat, 0, 0), corner_names_at(flat, far, 0), corner_names_at(flat, far, 50),
                         flat.bends.at(0).name};
                  for (const auto* corner : {&s.face_corner, &s.leg_corner, &s.other_leg_corner}) {
                    ASSERT_EQ(corner->size(), 1u) << "every line ending at a corner names it alike";
                    EXPECT_NE(*corner->begin(), "");
                    EXPECT_NE(name_of::read_name(*corner->begin()).kind, name_of::NameKind::ordinal);
                  }
                  EXPECT_NE(s.leg_corner, s.other_leg_corner);
                  EXPECT_NE(s.bend.edge, "");
                  EXPECT_NE(s.bend.start, s.bend.end);
                  seen.push_back(s);
                });
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].face_corner, seen[1].face_corner);
  EXPECT_EQ(seen[0].leg_corner, seen[1].leg_corner);
  EXPECT_EQ(seen[0].other_leg_corner, seen[1].other_leg_corner);
  EXPECT_EQ(seen[0].bend.edge, seen[1].bend.edge);
}

TEST(SheetMetal, FlangeOfAngleZeroLiesFlatWithABendLineButNoZone) {
  rebuild_and(document({kPlate, face("f1", "s1"), flange("fl1", {100, 25, 2}, 0, 20)}), [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "fl1"), "");
    expect_bodies(out, {{"f1", 10000 + 20 * 50 * 2, 1, {{0, 120}}}});
    ASSERT_TRUE(out.flat.has_value());
    expect_bounds(*out.flat, 0, 0, 120, 50);
    ASSERT_EQ(out.flat->bends.size(), 1u);
    EXPECT_NEAR(out.flat->bends[0].a[0], 100, 1e-9);
  });
}

TEST(SheetMetal, FaceWithAHoleKeepsItExactInTheBodyAndTheFlatPattern) {
  const std::string holed = sketch("s1", kOrigin, kUp, {region({rect_loop(0, 0, 100, 50), circle_loop(30, 25, 10)})});
  rebuild_and(document({holed, face("f1", "s1")}), [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "f1"), "");
    expect_bodies(out, {{"f1", 10000 - pi * 100 * 2, 1}});
    ASSERT_TRUE(out.flat.has_value());
    size_t on_circle = 0;
    for (const auto& line : out.flat->outline)
      for (const auto& p : line)
        if (std::abs(std::hypot(p[0] - 30, p[1] - 25) - 10) < 1e-3) ++on_circle;
    EXPECT_GT(on_circle, 8u);
  });
}

TEST(SheetMetal, FlangeOnTheLowerFaceTurnsDownwards) {
  // 0.8 mm from the lower face's edge: the flange turns against the piece normal.
  rebuild_and(document({kPlate, face("f1", "s1"), flange("fl1", {100.8, 25, 0})}), [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "fl1"), "");
    ASSERT_EQ(out.infos.size(), 1u);
    EXPECT_NEAR(out.infos[0].bbox[2], 0 - 2 - 20, 1e-4);
    EXPECT_NEAR(out.infos[0].bbox[5], 2, 1e-4);
    ASSERT_TRUE(out.flat.has_value());
    ASSERT_EQ(out.flat->bends.size(), 1u);
    EXPECT_FALSE(out.flat->bends[0].up);
  });
}

TEST(SheetMetal, ContourOfThreeLinesMakesAStripAndTwoBends) {
  const std::string path = sketch(
      "s1", kOrigin, kUp, {},
      geom_line("l1", 0, 0, 50, 0) + "," + geom_line("l2", 50, 0, 50, 30) + "," + geom_line("l3", 50, 30, 0, 30));
  const std::string contour =
      R"({"id":"c1","type":"smContour","path":{"sketch":"s1","geom":[]},"width":40,"thickness":2,"bendRadius":2,"kFactor":0.44})";
  rebuild_and(document({path, contour}), [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "c1"), "");
    // Strip 50, legs 30 and 50, each 40 wide; two quarter bends.
    expect_bodies(out, {{"c1", (50 + 30 + 50) * 40 * 2 + 2 * 40 * kBendSection, 1, {{0, 54}}}});
    // The strip stands on the path and reaches 40 along the sketch normal; both bends turn left.
    EXPECT_NEAR(out.infos[0].bbox[2], 0, 1e-4);
    EXPECT_NEAR(out.infos[0].bbox[5], 40, 1e-4);
    EXPECT_NEAR(out.infos[0].bbox[1], -2, 1e-4);
    EXPECT_NEAR(out.infos[0].bbox[4], 2 + 30 + 2 + 2, 1e-4);
    ASSERT_TRUE(out.flat.has_value());
    expect_bounds(*out.flat, 0, -40, 50 + 30 + 50 + 2 * kBend90, 0);
    ASSERT_EQ(out.flat->bends.size(), 2u);
    for (const BendLine& b : out.flat->bends) {
      EXPECT_TRUE(b.up);
      EXPECT_NEAR(b.angle, 90, 1e-9);
    }
    EXPECT_NEAR(out.flat->bends[0].a[0], 50 + kBend90 / 2, 1e-9);
    EXPECT_NEAR(out.flat->bends[1].a[0], 50 + kBend90 + 30 + kBend90 / 2, 1e-9);
  });
}

struct TurnCase {
  const char* name;
  double end_y;  // the second line runs from (50, 0) to (50, end_y)
  bool flip;
  bool up;
  double ymin, ymax;
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class ContourTurns : public ::testing::TestWithParam<TurnCase> {};

// The bend follows the path's turn; flip puts the material, and so the bend's inner face, on the other side.
TEST_P(ContourTurns, BendTowardsTheTurnOnTheFaceTheSideGives) {
  const TurnCase& c = GetParam();
  const std::string path =
      sketch("s1", kOrigin, kUp, {}, geom_line("l1", 0, 0, 50, 0) + "," + geom_line("l2", 50, 0, 50, c.end_y));
  const std::string contour =
      R"({"id":"c1","type":"smContour","path":{"sketch":"s1","geom":[]},"width":40,"thickness":2,"bendRadius":2,"kFactor":0.44,"flip":)" +
      std::string(c.flip ? "true" : "false") + "}";
  rebuild_and(document({path, contour}), [&](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "c1"), "");
    expect_bodies(out, {{"c1", (50 + 30) * 40 * 2 + 40 * kBendSection, 1, {{0, 54}}}});
    EXPECT_NEAR(out.infos[0].bbox[1], c.ymin, 1e-4);
    EXPECT_NEAR(out.infos[0].bbox[4], c.ymax, 1e-4);
    ASSERT_TRUE(out.flat.has_value());
    ASSERT_EQ(out.flat->bends.size(), 1u);
    EXPECT_EQ(out.flat->bends[0].up, c.up);
  });
}

INSTANTIATE_TEST_SUITE_P(Table, ContourTurns,
                         ::testing::Values(TurnCase{"Left", 30, false, true, -2, 2 + 30},
                                           TurnCase{"Right", -30, false, false, -4 - 30, 0},
                                           TurnCase{"LeftFlipped", 30, true, false, 0, 4 + 30}));

class LoftedFlange : public ::testing::TestWithParam<bool> {};

// Rails 100 long, 50 apart, the last drawn the other way round; with a middle rail the loft is smooth and
// its rows are taken at levels along the rails' common direction.
TEST_P(LoftedFlange, BetweenParallelRailsDevelopsToItsRectangle) {
  const bool middle = GetParam();
  const std::string rail1 = sketch("r1", kOrigin, kUp, {}, geom_line("a", 0, 0, 100, 0));
  const std::string rail2 = sketch("r2", {0, 0, 50}, kUp, {}, geom_line("b", 100, 0, 0, 0));
  const std::string rail3 = sketch("r3", {0, 0, 25}, kUp, {}, geom_line("c", 0, 0, 100, 0));
  const std::string loft =
      R"({"id":"lf","type":"smLoft","path":{"sketch":"r1","geom":[]},"path2":{"sketch":"r2","geom":[]},)" +
      std::string(middle ? R"("mids":[{"sketch":"r3","geom":[]}],)" : "") + R"("thickness":2})";
  rebuild_and(document({rail1, rail2, rail3, loft}), [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "lf"), "");
    expect_bodies(out, {{"lf", 100 * 50 * 2, 1, {{0, 100}}}});
    ASSERT_TRUE(out.flat.has_value()) << out.flat_error.value_or("");
    const Bounds b = outline_bounds(*out.flat);
    EXPECT_NEAR(b.x1 - b.x0, 100, 1e-3);
    EXPECT_NEAR(b.y1 - b.y0, 50, 1e-3);
    double length = 0;
    for (const auto& line : out.flat->outline)
      for (size_t i = 1; i < line.size(); ++i)
        length += std::hypot(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
    EXPECT_NEAR(length, 300, 1e-2) << "a rectangle, not a twisted strip";
    EXPECT_EQ(out.flat->thickness, 2);
  });
}

INSTANTIATE_TEST_SUITE_P(Rails, LoftedFlange, ::testing::Values(false, true));

struct CutCase {
  const char* name;
  std::array<double, 3> origin, normal;
  std::string error;  // empty: it cut a 10 mm circle through the sheet
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class SheetCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(SheetCut, PunchesTheCircleThroughTheFaceItLiesOn) {
  const CutCase& c = GetParam();
  // The cut sketch's x axis is +x; with the normal down its y axis is −y, so the centre is at (50, -25).
  const double cy = c.normal[2] > 0 ? 25 : -25;
  const std::string cut_sketch = sketch("s2", c.origin, c.normal, {region({circle_loop(50, cy, 10)})});
  const std::string cut = R"({"id":"x","type":"smCut","sketch":"s2"})";
  rebuild_and(document({kPlate, face("f1", "s1"), cut_sketch, cut}), [&](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "x"), c.error);
    const double hole = c.error.empty() ? pi * 100 * 2 : 0;
    expect_bodies(out, {{"f1", 10000 - hole, 1}});
    ASSERT_TRUE(out.flat.has_value());
    // The hole is a closed polyline of the outline, on the circle about (50, 25).
    size_t on_circle = 0;
    for (const auto& line : out.flat->outline)
      for (const auto& p : line)
        if (std::abs(std::hypot(p[0] - 50, p[1] - 25) - 10) < 1e-3) ++on_circle;
    if (c.error.empty())
      EXPECT_GT(on_circle, 8u);
    else
      EXPECT_EQ(on_circle, 0u);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Table, SheetCut,
    ::testing::Values(CutCase{"OnTheUpperFace", {0, 0, 2}, kUp, ""},
                      CutCase{"OnTheLowerFaceFacingDown", {0, 0, 0}, kDown, ""},
                      CutCase{"HalfAMillimetreAbove", {0, 0, 2.5}, kUp, "cut sketch must lie on a face of the sheet"}));

TEST(SheetMetal, TwoRegionsAreTwoPartsHangingFromOneRow) {
  const std::string two =
      sketch("s1", kOrigin, kUp, {region({rect_loop(0, 0, 100, 50)}), region({rect_loop(200, 0, 230, 80)})});
  rebuild_and(document({two, face("f1", "s1")}), [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "f1"), "");
    expect_bodies(out, {{"f1", (100 * 50 + 30 * 80) * 2, 2}});
    ASSERT_TRUE(out.flat.has_value());
    // The taller part first at x 0, the other 40 to its right; both hang from y 0.
    expect_bounds(*out.flat, 0, -80, 30 + 40 + 100, 0);
  });
}

struct ArrangeCase {
  const char* name;
  std::vector<std::array<double, 4>> boxes;
  std::vector<Vec2> offsets;
};
void PrintTo(const ArrangeCase& c, std::ostream* os) { *os << c.name; }

class FlatArrangement : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(FlatArrangement, PlacesPartsInRowsFortyApart) {
  const ArrangeCase& c = GetParam();
  const auto got = arrange_flat_groups(c.boxes);
  ASSERT_EQ(got.size(), c.offsets.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i][0], c.offsets[i][0], 1e-9) << i;
    EXPECT_NEAR(got[i][1], c.offsets[i][1], 1e-9) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlatArrangement,
    ::testing::Values(ArrangeCase{"OneGroupStaysPut", {{5, 5, 10, 10}}, {{0, 0}}},
                      // Row width 1.6·√(140·90 + 70·120) ≈ 232: both fit, the taller first.
                      ArrangeCase{"TallestFirst", {{0, 0, 100, 50}, {200, 0, 230, 80}}, {{70, -50}, {-200, -80}}},
                      // Four 100 mm squares: row width 1.6·√(4·140²) = 448, so the fourth starts a row 140 lower.
                      ArrangeCase{"FourthWrapsIntoASecondRow",
                                  {{0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}},
                                  {{0, -100}, {140, -100}, {280, -100}, {0, -240}}},
                      // A group without points takes no room and stays where it is.
                      ArrangeCase{"EmptyGroupTakesNoRoom",
                                  {{0, 0, 100, 100},
                                   {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                                    -std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}},
                                  {{0, -100}, {140, 0}}}));

TEST(SheetMetal, SheetBodyKeepsItsPlaceAndKeyWhenALaterFeatureRebuildsIt) {
  const std::string block = sketch("s2", {0, 0, 100}, kUp, {region({rect_loop(0, 0, 10, 10)})});
  const std::string extrude = R"({"id":"e1","type":"extrude","sketch":"s2","distance":10})";
  rebuild_and(document({kPlate, face("f1", "s1"), block, extrude, flange("fl1", {100, 25, 2})}),
              [](const RebuildOutput& out) {
                EXPECT_EQ(error_of(out, "fl1"), "");
                expect_bodies(out, {{"f1", 10000 + 50 * kBendSection + 2000, 1}, {"e1", 1000, 1}});
              });
}

TEST(SheetMetal, FirstFaceFixesTheSheet) {
  // The second face asks for 3 mm and still gets the sheet's 2 mm.
  const std::string second = sketch("s2", {0, 0, 50}, kUp, {region({rect_loop(0, 0, 10, 10)})});
  rebuild_and(document({kPlate, face("f1", "s1"), second, face("f2", "s2", 3)}), [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "f2"), "");
    expect_bodies(out, {{"f1", 10000 + 100 * 2, 2}});
  });
}

// A failing sheet feature takes its pieces back: they must not turn up in the next feature's body, and a
// first face that failed fixes no thickness.
TEST(SheetMetal, FailedFeatureLeavesNoPiecesBehind) {
  // A region far too small to be made into a face.
  const std::string flat_region = sketch("s0", kOrigin, kUp, {region({rect_loop(0, 0, 1e-5, 1e-5)})});
  rebuild_and(document({flat_region, face("bad", "s0", 5), kPlate, face("f1", "s1")}), [](const RebuildOutput& out) {
    EXPECT_NE(error_of(out, "bad"), "");
    EXPECT_EQ(error_of(out, "f1"), "");
    expect_bodies(out, {{"f1", 10000, 1}});
    ASSERT_TRUE(out.flat.has_value());
    EXPECT_EQ(out.flat->thickness, 2);
  });

  // A contour of width 0 adds its strip, then fails at its first bend; the flange after it succeeds.
  const std::string path =
      sketch("s2", {0, 0, 80}, kUp, {}, geom_line("l1", 0, 0, 50, 0) + "," + geom_line("l2", 50, 0, 50, 30));
  const std::string contour =
      R"({"id":"c1","type":"smContour","path":{"sketch":"s2","geom":[]},"width":0,"thickness":2,"bendRadius":2,"kFactor":0.44})";
  rebuild_and(document({kPlate, face("f1", "s1"), path, contour, flange("fl1", {100, 25, 2})}),
              [](const RebuildOutput& out) {
                EXPECT_EQ(error_of(out, "c1"), "edge too short");
                EXPECT_EQ(error_of(out, "fl1"), "");
                expect_bodies(out, {{"f1", 10000 + 50 * kBendSection + 2000, 1}});
                ASSERT_TRUE(out.flat.has_value());
                EXPECT_EQ(out.flat->bends.size(), 1u);
                expect_bounds(*out.flat, 0, 0, 100 + kBend90 + 20, 50);
              });
}

// The k-factor only widens the flat bend zone; one absurdly large throws the flat part beyond the
// kernel's reach while the sheet body still builds. The reason reaches the summary.
TEST(SheetMetal, FlatPatternThatFailsSaysWhyInTheSummary) {
  const std::string huge_k = R"({"id":"f1","type":"smFace","sketch":"s1","thickness":2,"bendRadius":2,"kFactor":1e13})";
  const std::string text = document({kPlate, huge_k, flange("fl1", {100, 25, 2})});
  rebuild_and(text, [](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "f1"), "");
    EXPECT_EQ(error_of(out, "fl1"), "");
    expect_bodies(out, {{"f1", 10000 + 50 * kBendSection + 2000, 1}});
    EXPECT_FALSE(out.flat.has_value());
    ASSERT_TRUE(out.flat_error.has_value());
    EXPECT_NE(out.flat_error->find("1e12"), std::string::npos) << *out.flat_error;
  });
  auto bundle = build_rebuild_bundle(text);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  EXPECT_NE(bundle->find("\"flatError\":\""), std::string::npos);
  EXPECT_EQ(bundle->find("\"flat\":"), std::string::npos);
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> features;  // after the plate sketch; the one under test has the id "x"
  std::string error;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SheetRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SheetRefusals, FailWithTheirTextAndLeaveTheRestStanding) {
  const RefusalCase& c = GetParam();
  std::vector<std::string> features{kPlate};
  features.insert(features.end(), c.features.begin(), c.features.end());
  rebuild_and(document(features), [&](const RebuildOutput& out) { EXPECT_EQ(error_of(out, "x"), c.error); });
}

const std::string kArcPath =
    sketch("s3", kOrigin, kUp, {},
           geom_line("l1", 0, 0, 50, 0) + R"(,{"id":"a1","k":"arc","a":[50,0],"b":[60,10],"c":[50,10]})");

INSTANTIATE_TEST_SUITE_P(
    Table, SheetRefusals,
    ::testing::Values(
        RefusalCase{"FlangeBeforeAnyFace", {flange("x", {100, 25, 2})}, "create a sheet metal Face first"},
        RefusalCase{
            "CutBeforeAnyFace", {R"({"id":"x","type":"smCut","sketch":"s1"})"}, "create a sheet metal Face first"},
        RefusalCase{"FlangeTooFarFromEveryEdge",
                    {face("f1", "s1"), flange("x", {101.2, 25, 2})},
                    "pick a straight edge of the sheet"},
        RefusalCase{"FaceOfAMissingSketch", {face("x", "nope")}, "sketch not found"},
        RefusalCase{"FaceOfAMissingRegion", {face("x", "s1", 2, R"(,"regions":[0,1])")}, "profile missing"},
        RefusalCase{"FaceOfASketchWithoutRegions", {sketch("s3", kOrigin, kUp, {}), face("x", "s3")}, "no profile"},
        RefusalCase{
            "ContourWithAnArc",
            {kArcPath,
             R"({"id":"x","type":"smContour","path":{"sketch":"s3","geom":[]},"width":10,"thickness":2,"bendRadius":2,"kFactor":0.44})"},
            "contour flange profile must be straight lines (bends are added automatically)"},
        RefusalCase{
            "LoftOfCoincidentRails",
            {sketch("r1", kOrigin, kUp, {}, geom_line("a", 0, 0, 100, 0)),
             R"({"id":"x","type":"smLoft","path":{"sketch":"r1","geom":[]},"path2":{"sketch":"r1","geom":[]},"thickness":2})"},
            "loft sections 1 and 2 coincide"},
        RefusalCase{
            "LoftOfAPointRail",
            {sketch("r1", kOrigin, kUp, {}, geom_line("a", 0, 0, 100, 0)),
             sketch("r2", kOrigin, kUp, {}, geom_line("b", 5, 5, 5, 5)),
             R"({"id":"x","type":"smLoft","path":{"sketch":"r1","geom":[]},"path2":{"sketch":"r2","geom":[]},"thickness":2})"},
            "pick open curves for the rails"},
        RefusalCase{
            "LoftOfAMissingRail",
            {R"({"id":"x","type":"smLoft","path":{"sketch":"nope","geom":[]},"path2":{"sketch":"s1","geom":[]},"thickness":2})"},
            "profile sketch not found"}));

TEST(SheetBuilders, StripUnfoldingOfAFoldedStripKeepsItsLengths) {
  // Two rows of a strip folded by 90° in the middle: 60 along x then 40 up, 30 apart.
  std::vector<std::vector<Vec3>> rows(2);
  for (int i = 0; i <= 10; ++i) {
    const Vec3 p = i <= 6 ? Vec3{10.0 * i, 0, 0} : Vec3{60, 0, 10.0 * (i - 6)};
    rows[0].push_back(p);
    rows[1].push_back({p[0], 30, p[2]});
  }
  const std::vector<Vec2> outline = develop_sheet_rows(rows);
  ASSERT_EQ(outline.size(), 22u);
  double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
  for (const Vec2& p : outline) {
    xmin = std::min(xmin, p[0]);
    xmax = std::max(xmax, p[0]);
    ymin = std::min(ymin, p[1]);
    ymax = std::max(ymax, p[1]);
  }
  EXPECT_NEAR(xmax - xmin, 100, 1e-9);
  EXPECT_NEAR(ymax - ymin, 30, 1e-9);
  EXPECT_TRUE(develop_sheet_rows({rows[0]}).empty());
  EXPECT_TRUE(develop_sheet_rows({{Vec3{0, 0, 0}}, {Vec3{0, 1, 0}}}).empty());
}

TEST(SheetBuilders, AFlatPatternThatCannotBeBuiltSaysWhy) {
  SheetState sheet;
  const PlaneDef plane{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  add_sheet_face_piece(sheet, plane, {{0, 0}, {1e-5, 0}, {1e-5, 1e-5}}, 2, 2, 0.44, false);
  const int before = occt_registry_count();
  {
    auto flat = develop_flat_pattern(sheet);
    ASSERT_FALSE(flat.ok());
    EXPECT_FALSE(flat.error().empty());
  }
  EXPECT_EQ(occt_registry_count(), before);
  SheetState empty;
  auto none = develop_flat_pattern(empty);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "empty sheet");
}

// The face pieces of a flange of no length, added past the flange's own check: the sheet body made from
// them is empty, and it must not come back as a body.
TEST(SheetBuilders, SheetBodyOfAPieceWithNoAreaFails) {
  SheetState sheet;
  add_sheet_face_piece(sheet, PlaneDef{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0}, {100, 0}, {100, 0}, {0, 0}}, 2, 2,
                       0.44, false);
  const int before = occt_registry_count();
  auto body = build_sheet_body(sheet);
  ASSERT_FALSE(body.ok());
  EXPECT_FALSE(body.error().empty());
  EXPECT_EQ(occt_registry_count(), before);
}

TEST(SheetBuilders, ReversedFaceKeepsItsOutlineInPlaceWithTheMaterialBelow) {
  rebuild_and(document({kPlate, face("f1", "s1", 2, R"(,"reverse":true)")}), [](const RebuildOutput& out) {
    expect_bodies(out, {{"f1", 10000, 1, {{0, 100}}}});
    EXPECT_NEAR(out.infos[0].bbox[2], -2, 1e-4);
    EXPECT_NEAR(out.infos[0].bbox[5], 0, 1e-4);
    ASSERT_TRUE(out.flat.has_value());
    const Bounds b = outline_bounds(*out.flat);
    EXPECT_NEAR(b.x1 - b.x0, 100, 1e-3);
    EXPECT_NEAR(b.y1 - b.y0, 50, 1e-3);
  });
}

// A reversed face sees its sketch mirrored: a turned elliptical hole must be mirrored with it, not only turned.
TEST(SheetBuilders, ReversedFaceMirrorsATurnedEllipticalHole) {
  const double rot = pi / 6;
  const std::string ellipse = R"([{"k":"ellipse","c":[30,25],"r":15,"r2":6,"rot":)" + num(rot) + "}]";
  const std::string holed = sketch("s1", kOrigin, kUp, {region({rect_loop(0, 0, 100, 50), ellipse})});
  rebuild_and(document({holed, face("f1", "s1", 2, R"(,"reverse":true)")}), [&](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "f1"), "");
    expect_bodies(out, {{"f1", 10000 - pi * 15 * 6 * 2, 1}});
    ASSERT_TRUE(out.flat.has_value());
    // The reversed piece's own coordinates are the sketch's with x negated: the hole is centred at
    // (-30, 25) with its major axis at 180° - 30°.
    const double a = pi - rot;
    size_t near = 0;
    for (const auto& line : out.flat->outline)
      for (const auto& p : line) {
        const double dx = p[0] + 30, dy = p[1] - 25;
        if (std::hypot(dx, dy) > 16) continue;
        const double u = dx * std::cos(a) + dy * std::sin(a), v = -dx * std::sin(a) + dy * std::cos(a);
        EXPECT_NEAR(u * u / 225 + v * v / 36, 1, 1e-3) << p[0] << ", " << p[1];
        ++near;
      }
    EXPECT_GT(near, 8u);
  });
}

TEST(SheetBuilders, ContourCornersAndSplineSamples) {
  const auto corners =
      check_contour_flange_profile({seg::Line{{0, 0}, {5, 0}}, seg::Line{{5, 0}, {5, 5}}, seg::Line{{5, 5}, {0, 5}}});
  ASSERT_TRUE(corners.ok());
  EXPECT_EQ(*corners, (std::vector<Vec2>{{0, 0}, {5, 0}, {5, 5}, {0, 5}}));
  // The natural spline passes through its fit points and is straight through collinear ones.
  const auto pts = natural_spline_points({{0, 0}, {1, 0}, {3, 0}}, 16);
  ASSERT_EQ(pts.size(), 33u);
  EXPECT_EQ(pts.back(), (Vec2{3, 0}));
  EXPECT_NEAR(pts[16][0], 1, 1e-12);
  for (const Vec2& p : pts) EXPECT_NEAR(p[1], 0, 1e-12);
  // A bent one passes through its middle point exactly.
  const auto bent = natural_spline_points({{0, 0}, {5, 5}, {10, 0}}, 16);
  EXPECT_NEAR(bent[16][0], 5, 1e-12);
  EXPECT_NEAR(bent[16][1], 5, 1e-12);
  EXPECT_GT(bent[8][1], 2.5) << "bulges beyond the chord";
}

// Pieces of no size: a flange of no length or a sheet of no thickness makes a face, a prism or a fuse
// without volume. The feature fails with a text and the sheet body already made stays as it was.
struct EmptyPieceCase {
  const char* name;
  std::vector<std::string> features;  // after the plate sketch; the one under test has the id "x"
  std::string error;
  double volume;  // of the sheet body afterwards; 0: there is none
  int solids = 1;
};
void PrintTo(const EmptyPieceCase& c, std::ostream* os) { *os << c.name; }

class SheetPieceOfNoSize : public ::testing::TestWithParam<EmptyPieceCase> {};

TEST_P(SheetPieceOfNoSize, FailsAndLeavesTheSheetBodyAsItWas) {
  const EmptyPieceCase& c = GetParam();
  std::vector<std::string> features{kPlate};
  features.insert(features.end(), c.features.begin(), c.features.end());
  rebuild_and(document(features), [&](const RebuildOutput& out) {
    EXPECT_EQ(error_of(out, "x"), c.error);
    if (c.volume == 0) {
      EXPECT_TRUE(out.infos.empty());
      return;
    }
    expect_bodies(out, {{"f1", c.volume, c.solids, {{0, 100}}}});
    ASSERT_TRUE(out.flat.has_value());
    EXPECT_TRUE(out.flat->bends.empty()) << "no bend is listed for a flange that failed";
  });
}

const std::string kNoLength = "flange length must be greater than 0";
const std::string kNoThickness = "sheet thickness must be greater than 0";
const std::string kPath =
    sketch("s2", {0, 0, 80}, kUp, {}, geom_line("l1", 0, 0, 50, 0) + "," + geom_line("l2", 50, 0, 50, 30));
std::string contour(double width, double thickness) {
  return R"({"id":"x","type":"smContour","path":{"sketch":"s2","geom":[]},"width":)" + num(width) + R"(,"thickness":)" +
         num(thickness) + R"(,"bendRadius":2,"kFactor":0.44})";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SheetPieceOfNoSize,
    ::testing::Values(
        EmptyPieceCase{"FlangeOfLengthZero", {face("f1", "s1"), flange("x", {40, 50, 2}, 90, 0)}, kNoLength, 10000},
        EmptyPieceCase{
            "FlangeOfNegativeLength", {face("f1", "s1"), flange("x", {40, 50, 2}, 90, -5)}, kNoLength, 10000},
        EmptyPieceCase{"FlatFlangeOfLengthZero", {face("f1", "s1"), flange("x", {40, 50, 2}, 0, 0)}, kNoLength, 10000},
        EmptyPieceCase{"FaceOfThicknessZero", {face("x", "s1", 0)}, kNoThickness, 0},
        EmptyPieceCase{"FaceOfNegativeThickness", {face("x", "s1", -2)}, kNoThickness, 0},
        EmptyPieceCase{"ContourOfThicknessZero", {kPath, contour(40, 0)}, kNoThickness, 0},
        EmptyPieceCase{"ContourOfNegativeThickness", {kPath, contour(40, -2)}, kNoThickness, 0},
        // A later feature's thickness is not the sheet's: the sheet keeps its 2 mm.
        EmptyPieceCase{
            "LaterFaceOfThicknessZero",
            {face("f1", "s1"), sketch("s4", {0, 0, 50}, kUp, {region({rect_loop(0, 0, 100, 50)})}), face("x", "s4", 0)},
            "",
            20000,
            2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
