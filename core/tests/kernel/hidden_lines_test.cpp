// Hidden-line projection: the view frame, the line kinds, the buffer's layout, refused directions
// and the smooth seams between freeform patches that are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kernel_test.h"
#include "occt/dressup.h"
#include "projected_lines.h"
#include "test_shapes.h"
#include "two_patches.h"

namespace korvel::testing {
namespace {

using Lines = std::vector<ProjectedLine>;

Lines project(const ShapeHandle& s, const Vec3& dir, const Vec3& x, double deflection = 0.01) {
  return take(project_edges_hlr(s, dir, x, deflection));
}

TEST_F(KernelTest, FrontViewOfABlockSpansItsWidthAndHeight) {
  ShapeHandle block = box(0, 0, 0, 100, 50, 20);
  Lines lines = project(block, {0, 0, 1}, {1, 0, 0});
  Extent b = extent(lines, {0});
  EXPECT_NEAR(b.x0, 0, 1e-4);
  EXPECT_NEAR(b.x1, 100, 1e-4);
  EXPECT_NEAR(b.y0, 0, 1e-4);
  EXPECT_NEAR(b.y1, 50, 1e-4);
  EXPECT_EQ(count_kind(lines, 1) + count_kind(lines, 2), 0) << "a block has only sharp edges";
  for (const ProjectedLine& l : lines) EXPECT_GE(l.points.size(), 2u);
}

// Each row: the view frame and where the block (0..100, 0..50, 0..20) lands in the view plane.
struct FrameCase {
  const char* label;
  Vec3 dir, x;
  double x0, x1, y0, y1;
};

class ViewFrames : public KernelTestP<FrameCase> {};

TEST_P(ViewFrames, ViewPlaneRunsAlongXAndDirCrossX) {
  const FrameCase& c = GetParam();
  ShapeHandle block = box(0, 0, 0, 100, 50, 20);
  Extent b = extent(project(block, c.dir, c.x), {0, 3});
  EXPECT_NEAR(b.x0, c.x0, 1e-4);
  EXPECT_NEAR(b.x1, c.x1, 1e-4);
  EXPECT_NEAR(b.y0, c.y0, 1e-4);
  EXPECT_NEAR(b.y1, c.y1, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(HiddenLines, ViewFrames,
                         ::testing::Values(FrameCase{"front", {0, 0, 1}, {1, 0, 0}, 0, 100, 0, 50},
                                           FrameCase{"top", {0, 1, 0}, {1, 0, 0}, 0, 100, -20, 0},
                                           FrameCase{"right", {1, 0, 0}, {0, 0, -1}, -20, 0, 0, 50},
                                           FrameCase{"back", {0, 0, -1}, {-1, 0, 0}, -100, 0, 0, 50},
                                           // x not square to dir is made square to it first.
                                           FrameCase{"slanted_x", {0, 0, 1}, {1, 0, 1}, 0, 100, 0, 50},
                                           FrameCase{"long_dir", {0, 0, 7}, {3, 0, 0}, 0, 100, 0, 50}),
                         by_label);

TEST_F(KernelTest, HoleBehindTheFaceIsDrawnHidden) {
  ShapeHandle plate = take(
      extrude_profile(take(profile_face(kXY, {rect_loop(0, 0, 100, 50), {seg::Circle{{50, 25}, 10}}})), {0, 0, 20}));
  // From above the hole's wall is behind the top face: its two outlines are hidden, 20 long each.
  Lines top = project(plate, {0, 1, 0}, {1, 0, 0});
  EXPECT_NEAR(vertical_run(top, 3, 40), 20, 1e-3);
  EXPECT_NEAR(vertical_run(top, 3, 60), 20, 1e-3);
  EXPECT_NEAR(vertical_run(top, 0, 40), 0, 1e-9);
  // Along the hole's axis its circle is seen: visible, sampled finer than the deflection.
  Lines front = project(plate, {0, 0, 1}, {1, 0, 0}, 0.01);
  double worst = 0;
  int on_circle = 0;
  for (const ProjectedLine& l : front) {
    if (l.kind != 0) continue;
    for (const auto& p : l.points) {
      const double r = std::hypot(p[0] - 50, p[1] - 25);
      if (std::abs(r - 10) < 0.5) ++on_circle, worst = std::max(worst, std::abs(r - 10));
    }
  }
  EXPECT_GT(on_circle, 16);
  EXPECT_LT(worst, 1e-4);
}

TEST_F(KernelTest, CylinderFromTheSideHasOutlinesAndFilletsAreSmoothEdges) {
  ShapeHandle cylinder = take(make_cylinder({0, 0, 0}, {0, 0, 1}, 5, 30));
  // Seen across the axis, away from the seam (which lies at +x and would cover one silhouette).
  Lines side = project(cylinder, {-1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(count_kind(side, 2), 2) << "the two silhouettes of the round face";
  EXPECT_NEAR(vertical_run(side, 2, -5), 30, 1e-3);
  EXPECT_NEAR(vertical_run(side, 2, 5), 30, 1e-3);

  ShapeHandle block = box(0, 0, 0, 40, 20, 10);
  ShapeHandle filleted = take(fillet_edges(block, {{40, 10, 10}}, 3));
  Lines top = project(filleted, {0, 0, 1}, {1, 0, 0});
  EXPECT_NEAR(vertical_run(top, 1, 37), 20, 1e-3) << "the fillet's tangent boundary on the top face";
}

TEST_F(KernelTest, BufferHoldsExactlyItsPolylines) {
  ShapeHandle plate =
      take(extrude_profile(take(profile_face(kXY, {rect_loop(0, 0, 30, 20), {seg::Circle{{15, 10}, 4}}})), {0, 0, 5}));
  const double d[3] = {1, 1, 1}, x[3] = {1, 0, -1};
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  ASSERT_EQ(occt_hidden_lines(plate.raw(), d, x, 0.05, &data, &size), 1) << error_text();
  std::vector<std::uint8_t> bytes(data, data + size);
  occt_free(data);
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t kind = 0;
    std::uint32_t n = 0;
    std::memcpy(&kind, bytes.data() + at, 4);
    std::memcpy(&n, bytes.data() + at + 4, 4);
    EXPECT_TRUE(kind >= 0 && kind <= 3) << kind;
    EXPECT_GE(n, 2u);
    at += 8 + 8 * static_cast<std::size_t>(n);
    ASSERT_LE(at, bytes.size());
  }
  EXPECT_EQ(at, bytes.size()) << "no bytes after the last polyline";
  EXPECT_GT(count, 10u);
}

TEST_F(KernelTest, DirectionsWithoutAViewFrameFailWithTheirText) {
  ShapeHandle block = box(0, 0, 0, 10, 10, 10);
  const std::pair<Vec3, Vec3> bad[] = {
      {{0, 0, 1}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, -3}}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}};
  for (const auto& [dir, x] : bad) {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(occt_hidden_lines(block.raw(), dir.data(), x.data(), 0.1, &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(error_text().empty());
    auto r = project_edges_hlr(block, dir, x, 0.1);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
  }
}

TEST_F(KernelTest, SmoothSeamsBetweenPatchesAreLeftOutButCreasesStay) {
  // Seen from above, the join at x = 3 is a tangent line 3 long.
  const Vec3 dir{0, 0, 1}, x{1, 0, 0};
  Lines smooth = project(TwoPatches().body({0, 0, 0, 0}, true), dir, x);
  EXPECT_EQ(vertical_run(smooth, 1, 3, 1e-3), 0);
  Lines crease = project(TwoPatches().body({0, 1, 0, 0}, true), dir, x);
  EXPECT_NEAR(vertical_run(crease, 1, 3, 1e-3), 3, 1e-3) << "a border marked sharp is drawn";
  // The other edges of the patches are the same in both.
  EXPECT_EQ(count_kind(smooth, 0), count_kind(crease, 0));
}

// Every line drawn from an edge of the model is traced back to it, whatever its curve, its visibility or the view:
// a body's lines say which body they came from. Silhouettes come from no edge. Lines traced to two edges at once
// (one behind the other, seen end on) say neither.
TEST_F(KernelTest, EveryDrawnEdgeIsTracedToTheBodyItWasDrawnFrom) {
  ShapeHandle block = box(0, 0, 0, 40, 20, 10);
  ShapeHandle filleted = take(fillet_edges(block, {{40, 10, 10}}, 3));
  ShapeHandle plate =
      take(extrude_profile(take(profile_face(kXY, {rect_loop(0, 0, 30, 20), {seg::Circle{{15, 10}, 4}}})), {0, 0, 5}));
  ShapeHandle cylinder = take(make_cylinder({0, 0, 0}, {0, 0, 1}, 5, 30));
  ShapeHandle patches = TwoPatches().body({0, 1, 0, 0}, true);
  const struct {
    const char* name;
    const ShapeHandle* shape;
    Vec3 dir, x;
    int hidden_silhouettes;  // drawn as hidden lines, like hidden edges
  } cases[] = {
      {"filleted block, iso", &filleted, {1, 1, 1}, {1, 0, -1}, 0},
      {"filleted block, from above", &filleted, {0, 0, 1}, {1, 0, 0}, 0},
      {"holed plate, iso from below: the hole's silhouettes are behind the bottom face",
       &plate,
       {1, -1, -1},
       {1, 1, 0},
       2},
      {"cylinder from the side", &cylinder, {-1, 0, 0}, {0, 1, 0}, 0},
      {"freeform patches, slanted", &patches, {0.3, -0.4, 1}, {1, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    auto named = project_edges_hlr_named(*c.shape, std::span(c.shape, 1), c.dir, c.x, 0.01);
    ASSERT_TRUE(named.ok()) << c.name << ": " << named.error();
    auto plain = project_edges_hlr(*c.shape, c.dir, c.x, 0.01);
    ASSERT_TRUE(plain.ok());
    ASSERT_EQ(named->lines.size(), plain->size()) << c.name << ": the same lines, named or not";
    ASSERT_EQ(named->names.size(), named->lines.size()) << c.name;
    int traced = 0, untraced_hidden = 0;
    for (std::size_t i = 0; i < named->lines.size(); ++i) {
      const ProjectedLine& l = named->lines[i];
      EXPECT_EQ(l.points, (*plain)[i].points) << c.name << " line " << i;
      const int body = named->names[i].body;
      EXPECT_TRUE(body == 0 || body == -1) << body;
      if (l.kind == 3)
        untraced_hidden += body == -1;
      else
        EXPECT_EQ(body, l.kind == 2 ? -1 : 0) << c.name << " line " << i << " of kind " << l.kind;
      traced += body == 0;
    }
    EXPECT_EQ(untraced_hidden, c.hidden_silhouettes) << c.name;
    EXPECT_GT(traced, 2) << c.name;
  }
}

}  // namespace
}  // namespace korvel::testing
