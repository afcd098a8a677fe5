// Joins, cuts and intersections, and the split and section of a body by a plane.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <array>
#include <numbers>
#include <vector>

#include "kernel/boolean/boolean_ops.h"
#include "kernel/occt.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "occt/thread.h"
#include "occt_shapes.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

std::size_t face_count(const ShapeHandle& s) { return read_blob(take(tessellate_shape(s, 0.5, 0.5))).faces.size(); }

struct BooleanCase {
  const char* name;
  int op;
  double volume;
};

class BooleanOps : public KernelTestP<BooleanCase> {};

// Two 10 mm cubes overlapping by half along x.
TEST_P(BooleanOps, VolumeOfOverlappingCubes) {
  ShapeHandle a = box(0, 0, 0, 10, 10, 10), b = box(5, 0, 0, 10, 10, 10);
  ShapeHandle r = ShapeHandle(static_cast<std::uint32_t>(occt_boolean(a.raw(), b.raw(), GetParam().op)));
  ASSERT_TRUE(r) << error_text();
  EXPECT_NEAR(volume(r), GetParam().volume, 1e-6);
  EXPECT_EQ(occt_count_solids(r.raw()), 1);
  EXPECT_TRUE(valid(r));
}

INSTANTIATE_TEST_SUITE_P(Ops, BooleanOps,
                         ::testing::Values(BooleanCase{"fuse", 0, 1500}, BooleanCase{"cut", 1, 500},
                                           BooleanCase{"common", 2, 500},
                                           BooleanCase{"any_other_code_is_common", 5, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelTest, JoinOfCubesSharingAFaceLeavesNoSeam) {
  ShapeHandle a = box(0, 0, 0, 10, 10, 10), b = box(10, 0, 0, 10, 10, 10);
  ShapeHandle joined = take(fuse_shapes(a, b));
  EXPECT_EQ(occt_count_solids(joined.raw()), 1);
  EXPECT_NEAR(volume(joined), 2000, 1e-6);
  EXPECT_NEAR(area(joined), 1000, 1e-6);
  EXPECT_TRUE(valid(joined));
  EXPECT_EQ(face_count(joined), 6u) << "coplanar faces of the join must be merged";
}

TEST_F(KernelTest, JoinOfTwoHalvesOfACylinderLeavesOneRoundFace) {
  ShapeHandle whole = take(make_cylinder({0, 0, 0}, {0, 0, 1}, 5, 10));
  ShapeHandle left = take(split_body(whole, {0, 0, 0}, {-1, 0, 0}));
  ShapeHandle right = take(split_body(whole, {0, 0, 0}, {1, 0, 0}));
  ShapeHandle joined = take(fuse_shapes(left, right));
  EXPECT_NEAR(volume(joined), volume(whole), 1e-6);
  EXPECT_EQ(face_count(joined), 3u) << "the two half walls must be merged again";
}

// Merging the pieces of a threaded bore's wall ran for minutes; every later boolean on the body did it.
TEST_F(KernelTest, BooleanOnAThreadedBodyFinishes) {
  ShapeHandle plate = box(0, 0, 0, 30, 15, 10);
  ShapeHandle bore = take(make_cylinder({5, 7.5, 10.01}, {0, 0, -1}, 3, 6.01));
  ShapeHandle drilled = take(boolean_shapes(plate, bore, BooleanOp::cut));
  ShapeHandle threaded = take(cut_thread(drilled, {5, 7.5, 10}, {0, 0, -1}, 3, 1, 6, false));
  ShapeHandle second = take(make_cylinder({15, 7.5, 10.01}, {0, 0, -1}, 3, 6.01));
  ShapeHandle both = take(boolean_shapes(threaded, second, BooleanOp::cut));
  EXPECT_NEAR(volume(both), volume(threaded) - std::numbers::pi * 9 * 6, 1e-3);
  EXPECT_TRUE(valid(both));
}

TEST_F(KernelTest, CutByEnclosingToolIsAnEmptySuccess) {
  ShapeHandle body = box(0, 0, 0, 1, 1, 1), tool = box(-1, -1, -1, 3, 3, 3);
  ShapeHandle rest = take(boolean_shapes(body, tool, BooleanOp::cut));
  EXPECT_EQ(occt_count_solids(rest.raw()), 0);
}

TEST_F(KernelTest, BooleanWithReleasedHandleFails) {
  ShapeHandle a = box(0, 0, 0, 1, 1, 1), b = box(0, 0, 0, 2, 2, 2);
  int gone = b.raw();
  b.reset();
  EXPECT_EQ(occt_boolean(a.raw(), gone, 0), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

// OpenCASCADE refuses to join, or to cut a solid by, a shape of lower dimension with a fail alert.
TEST_F(KernelTest, RefusedBooleanReportsItsOperationsText) {
  ShapeHandle cube = box(0, 0, 0, 10, 10, 10);
  ShapeHandle face = rect_face(2, 2, 5, 5, {0, 0, 5, 1, 0, 0, 0, 0, 1});
  ShapeHandle line = take(polyline_wire({{-1, 5, 5}, {11, 5, 5}}));
  struct Case {
    const ShapeHandle& tool;
    int op;
    const char* text;
  };
  for (const Case& c : {Case{face, 0, "join failed"}, Case{line, 0, "join failed"}, Case{face, 1, "cut failed"},
                        Case{line, 1, "cut failed"}}) {
    int before = occt_registry_count();
    EXPECT_EQ(occt_boolean(cube.raw(), c.tool.raw(), c.op), 0) << c.text;
    EXPECT_EQ(error_text(), c.text);
    EXPECT_EQ(occt_registry_count(), before);
  }
  // A common of any dimensions goes through; a builder left without arguments fails with the given text.
  ShapeHandle inside = take(boolean_shapes(cube, line, BooleanOp::common));
  EXPECT_EQ(occt_count_solids(inside.raw()), 0);
  BRepAlgoAPI_Common common;
  EXPECT_FALSE(kernel::run_boolean({}, {}, common, "intersect failed"));
  EXPECT_EQ(error_text(), "intersect failed");
}

// The union of many shapes in one call: those apart stay side by side, those that touch are fused.
struct FuseAllCase {
  const char* name;
  std::vector<std::array<double, 3>> corners;  // 10 mm cubes at these corners
  double volume;
  int solids;
  std::size_t faces;
};

class FuseAll : public KernelTestP<FuseAllCase> {};

TEST_P(FuseAll, UnitesEveryShapeInOneCall) {
  std::vector<ShapeHandle> cubes;
  for (const auto& c : GetParam().corners) cubes.push_back(box(c[0], c[1], c[2], 10, 10, 10));
  const int before = occt_registry_count();
  ShapeHandle all = take(fuse_all(cubes));
  EXPECT_EQ(occt_registry_count(), before + 1);
  EXPECT_NEAR(volume(all), GetParam().volume, 1e-6);
  EXPECT_EQ(occt_count_solids(all.raw()), GetParam().solids);
  EXPECT_EQ(face_count(all), GetParam().faces);
  EXPECT_TRUE(valid(all));
  // Joining the cubes one by one, each into the growing result, gives the same union.
  ShapeHandle running = take(cubes.front().copy());
  for (std::size_t i = 1; i < cubes.size(); ++i) running = take(fuse_shapes(running, cubes[i]));
  EXPECT_NEAR(volume(running), volume(all), 1e-6);
  EXPECT_EQ(occt_count_solids(running.raw()), occt_count_solids(all.raw()));
  EXPECT_EQ(face_count(running), face_count(all));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FuseAll,
    ::testing::Values(FuseAllCase{"one", {{0, 0, 0}}, 1000, 1, 6},
                      FuseAllCase{"apart", {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}}, 3000, 3, 18},
                      // Within the fuzzy value: glued like a join, never laid side by side.
                      FuseAllCase{"sharing_faces", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, 3000, 1, 6},
                      FuseAllCase{"overlapping", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {40, 0, 0}}, 3000, 2, 12},
                      // Each overlaps the ones beside it but not the next but one: two groups, one fuse.
                      FuseAllCase{"chain", {{0, 0, 0}, {8, 0, 0}, {16, 0, 0}, {24, 0, 0}}, 3400, 1, 6},
                      // Three cubes overlapping one another along two axes: one L-shaped solid.
                      FuseAllCase{"overlapping_two_ways", {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}}, 2000, 1, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelTest, FuseAllOfNothingOrAReleasedHandleFails) {
  EXPECT_EQ(occt_fuse_all(0, nullptr), 0);
  EXPECT_EQ(error_text(), "nothing to join");
  ShapeHandle a = box(0, 0, 0, 1, 1, 1), b = box(5, 0, 0, 1, 1, 1);
  const int ids[] = {a.raw(), b.raw()};
  b.reset();
  EXPECT_EQ(occt_fuse_all(2, ids), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_FALSE(take(fuse_all({})));
}

struct SplitCase {
  const char* name;
  Vec3 origin, normal;
  double volume, zmin, zmax;
};

class SplitByPlane : public KernelTestP<SplitCase> {};

// A cube of side 10 centred at the origin.
TEST_P(SplitByPlane, KeepsTheSideTheNormalPointsTo) {
  const SplitCase& c = GetParam();
  ShapeHandle cube = box(-5, -5, -5, 10, 10, 10);
  ShapeHandle part = take(split_body(cube, c.origin, c.normal));
  EXPECT_NEAR(volume(part), c.volume, 1e-6);
  if (c.volume > 0) {
    EXPECT_TRUE(valid(part));
    EXPECT_NEAR(bbox(part)[2], c.zmin, 1e-6);
    EXPECT_NEAR(bbox(part)[5], c.zmax, 1e-6);
  } else {
    EXPECT_EQ(occt_count_solids(part.raw()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Planes, SplitByPlane,
                         ::testing::Values(SplitCase{"up", {0, 0, 0}, {0, 0, 1}, 500, 0, 5},
                                           SplitCase{"down", {0, 0, 0}, {0, 0, -1}, 500, -5, 0},
                                           SplitCase{"long_normal", {0, 0, 2}, {0, 0, 7}, 300, 2, 5},
                                           SplitCase{"misses_on_kept_side", {0, 0, -20}, {0, 0, 1}, 1000, -5, 5},
                                           SplitCase{"misses_on_other_side", {0, 0, 20}, {0, 0, 1}, 0, 0, 0},
                                           // Planes given by a point far from the body still cut all of it.
                                           SplitCase{"misses_far_on_kept_side", {0, 0, -100}, {0, 0, 1}, 1000, -5, 5},
                                           SplitCase{"origin_far_to_the_side", {1000, 0, 0}, {0, 0, 1}, 500, 0, 5},
                                           SplitCase{
                                               "origin_far_along_and_aside", {300, -400, 4}, {0, 0, -1}, 900, -5, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelTest, SectionThroughAPointFarFromTheBodyIsStillTheWholeSquare) {
  ShapeHandle cube = box(0, 0, 0, 10, 10, 10);
  ShapeHandle cut = take(section_body(cube, {5, 900, -700}, {1, 0, 0}));
  EXPECT_NEAR(area(cut), 100, 1e-6);
}

TEST_F(KernelTest, SectionThroughTheMiddleIsOneSquare) {
  ShapeHandle cube = box(0, 0, 0, 10, 10, 10);
  ShapeHandle cut = take(section_body(cube, {5, 5, 5}, {1, 0, 0}));
  EXPECT_NEAR(area(cut), 100, 1e-6);
  EXPECT_EQ(face_count(cut), 1u);
  std::array<double, 6> b = bbox(cut);
  EXPECT_NEAR(b[0], 5, 1e-6);
  EXPECT_NEAR(b[3], 5, 1e-6);
}

// A plane of a type of its own: OpenCASCADE's intersectors look at the exact type, so they take it for a
// surface they do not know and give up on every pair of faces it meets.
class UnknownPlane : public Geom_Plane {
 public:
  using Geom_Plane::Geom_Plane;
  DEFINE_STANDARD_RTTI_INLINE(UnknownPlane, Geom_Plane)
};

// A 20 mm box whose top face (z = 10) lies on such a plane; the others are plain planes.
ShapeHandle box_with_unknown_top() {
  const TopoDS_Shape made = BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, -10), 20, 20, 20).Shape();
  Handle(BRepTools_ReShape) reshape = new BRepTools_ReShape;
  BRep_Builder builder;
  for (TopExp_Explorer ex(made, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    TopLoc_Location loc;
    const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face, loc));
    if (plane->Location().Z() < 9.5) continue;
    TopoDS_Face copy = TopoDS::Face(face.EmptyCopied());
    for (TopoDS_Iterator wire(face); wire.More(); wire.Next()) builder.Add(copy, wire.Value());
    builder.UpdateFace(copy, new UnknownPlane(plane->Position()), loc, BRep_Tool::Tolerance(face));
    reshape->Replace(face, copy);
  }
  return own(reshape->Apply(made));
}

// The intersector gave up on faces it could not intersect and the boolean reported success with the body as
// it was: a hole cut straight through a body that the view and the exported file showed without it.
TEST_F(KernelTest, CutWhoseFacesCouldNotBeIntersectedLeftTheBodyWhole) {
  ShapeHandle body = box_with_unknown_top();
  ASSERT_NEAR(volume(body), 8000, 1e-6);
  // a blind hole down from above: the top face is the only one it crosses
  ShapeHandle tool = take(make_cylinder({0, 0, 0}, {0, 0, 1}, 3, 20));
  const int cut = occt_boolean(body.raw(), tool.raw(), 1);
  if (cut != 0) {
    ShapeHandle r = ShapeHandle(static_cast<std::uint32_t>(cut));
    // a kernel that can intersect such faces must have cut the hole
    EXPECT_NEAR(volume(r), 8000 - 90 * std::numbers::pi, 1e-3);
  } else {
    EXPECT_EQ(error_text(), "cut failed: two faces could not be intersected");
  }
}

TEST_F(KernelTest, ZeroNormalFailsWithKernelTextAndStoresNothing) {
  ShapeHandle cube = box(0, 0, 0, 1, 1, 1);
  int before = occt_registry_count();
  for (auto* entry : {&occt_split, &occt_section}) {
    const double o[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    EXPECT_EQ(entry(cube.raw(), o, n), 0);
    EXPECT_EQ(error_text(), "the cutting plane has no normal direction");
  }
  EXPECT_EQ(occt_registry_count(), before);
}

}  // namespace
}  // namespace korvel::testing
