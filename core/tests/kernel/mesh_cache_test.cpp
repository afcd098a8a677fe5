// Display meshes kept per shape and deflection: a kept mesh is the one meshing gives afresh, a moved copy
// or another deflection is a mesh of its own, the bound holds, and earlier meshing never shows.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <gp_Ax2.hxx>

#include <functional>
#include <vector>

#include "kernel/occt.h"
#include "kernel_test.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The 0.35 is the same in every call, so two meshes in this file can differ only by their shape,
// their linear deflection and the way they were reused.
Bytes mesh(const ShapeHandle& s, MeshReuse reuse, double linear = 0.05) {
  return take(tessellate_shape(s, linear, 0.35, reuse));
}

// The fields stand in the order in which occt_mesh_cache_stats fills its array. All four are
// doubles, so a changed order would still compile and the tests would compare the wrong counters.
struct Stats {
  double entries, bytes, hits, misses;
};
Stats stats() {
  double s[4];
  occt_mesh_cache_stats(s);
  return {s[0], s[1], s[2], s[3]};
}

// The cache and its bound outlive a single test, so each test starts from an empty cache with room
// for 64 MiB and leaves it empty with a bound of zero. The kernel's own set-up runs first and its
// tear-down last, so the cache calls fall between the two.
class MeshCache : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    occt_clear_mesh_cache();
    occt_set_mesh_cache_limit(64.0 * 1024 * 1024);
  }
  void TearDown() override {
    occt_clear_mesh_cache();
    occt_set_mesh_cache_limit(0);
    KernelTest::TearDown();
  }
};

struct ShapeCase {
  const char* label;
  // A function rather than a shape, because GoogleTest evaluates the parameters while it registers
  // the tests, before SetUp has run.
  std::function<ShapeHandle()> make;
};

class KeptMesh : public MeshCache, public ::testing::WithParamInterface<ShapeCase> {};

// The fresh mesh is the reference. The first kept call must miss and store, the second must hit,
// and the third, through another handle, must hit too: one miss, two hits and one entry in all.
TEST_P(KeptMesh, IsTheMeshMadeAfresh) {
  ShapeHandle s = GetParam().make();
  const Bytes fresh = mesh(s, MeshReuse::fresh);
  // Read after the fresh mesh, so the differences below count the kept calls alone.
  const Stats before = stats();
  EXPECT_EQ(mesh(s, MeshReuse::kept), fresh) << "made and kept";
  EXPECT_EQ(stats().misses, before.misses + 1);
  EXPECT_EQ(mesh(s, MeshReuse::kept), fresh) << "taken from the cache";
  EXPECT_EQ(stats().hits, before.hits + 1);
  EXPECT_EQ(stats().entries, 1);
  ShapeHandle again = take(s.copy());
  EXPECT_EQ(mesh(again, MeshReuse::kept), fresh) << "another handle of the same shape";
  EXPECT_EQ(stats().hits, before.hits + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, KeptMesh,
    ::testing::Values(ShapeCase{"box", [] { return box(0, 0, 0, 10, 20, 30); }},
                      ShapeCase{"cylinder",
                                [] {
                                  return registered(
                                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 4, 10).Shape());
                                }},
                      ShapeCase{"sphere_moved",
                                [] {
                                  ShapeHandle ball = registered(BRepPrimAPI_MakeSphere(5).Shape());
                                  return take(translate_shape(ball, {20, 0, 0}));
                                }}),
    by_label);

// A body shares its untouched faces with the shapes it was made from, which an earlier rebuild may have
// shown at another deflection: the body's mesh must be the one it gets when nothing was shown before.
TEST_F(MeshCache, EarlierMeshesOfSharedFacesNeverShow) {
  // Both shapes live outside the lambda, so each call of drilled cuts the same underlying faces.
  // OpenCASCADE stores triangulations on the faces themselves, which is how an earlier mesh could
  // reach a later body. The drill runs from z = -1 to 11, right through the block's 0 to 10.
  const TopoDS_Shape block = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 10, 10).Shape();
  const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -1), gp::DZ()), 2, 12).Shape();
  auto drilled = [&] {
    ShapeHandle a = registered(block), b = registered(drill);
    return take(boolean_shapes(a, b, BooleanOp::cut));
  };
  const Bytes want = mesh(drilled(), MeshReuse::fresh, 0.05);
  ShapeHandle shown = registered(block);
  // One deflection finer than the 0.05 of the body, one equal to it and one coarser.
  for (double earlier : {0.001, 0.05, 1.0}) {
    (void)mesh(shown, MeshReuse::fresh, earlier);
    (void)mesh(shown, MeshReuse::kept, earlier);
    EXPECT_EQ(mesh(drilled(), MeshReuse::fresh, 0.05), want) << earlier;
  }
}

TEST_F(MeshCache, EachDeflectionAndEachPlacementHasItsOwnMesh) {
  ShapeHandle ball = registered(BRepPrimAPI_MakeSphere(5).Shape());
  ShapeHandle moved = take(translate_shape(ball, {30, 0, 0}));
  const Bytes fine = mesh(ball, MeshReuse::kept, 0.01), coarse = mesh(ball, MeshReuse::kept, 0.2);
  const Bytes there = mesh(moved, MeshReuse::kept, 0.01);
  EXPECT_NE(fine, coarse);
  EXPECT_NE(fine, there);
  // The ball at 0.01, the ball at 0.2 and the moved ball at 0.01.
  EXPECT_EQ(stats().entries, 3);
  EXPECT_EQ(mesh(ball, MeshReuse::kept, 0.2), coarse);
  EXPECT_EQ(mesh(moved, MeshReuse::kept, 0.01), there);
  EXPECT_EQ(there, mesh(moved, MeshReuse::fresh, 0.01));
}

TEST_F(MeshCache, KeepsNoMoreThanItsBound) {
  // Equal boxes in different places give separate entries of about the same size, so a bound of
  // one and a half entries holds either but not both.
  ShapeHandle a = box(0, 0, 0, 1, 1, 1), b = box(5, 0, 0, 1, 1, 1);
  occt_set_mesh_cache_limit(0);
  const Bytes first = mesh(a, MeshReuse::kept);
  EXPECT_EQ(stats().entries, 0) << "a bound of nothing keeps nothing";
  occt_set_mesh_cache_limit(1e9);
  (void)mesh(a, MeshReuse::kept);
  const double one = stats().bytes;
  ASSERT_GT(one, static_cast<double>(first.size())) << "the blob and the shape count";
  // Room for one entry: the second mesh pushes the first out.
  occt_set_mesh_cache_limit(one * 1.5);
  (void)mesh(b, MeshReuse::kept);
  EXPECT_EQ(stats().entries, 1);
  EXPECT_LE(stats().bytes, one * 1.5);
  // Only the hits are compared: had the first mesh still been kept, this call would have raised
  // them.
  const double hits = stats().hits;
  EXPECT_EQ(mesh(a, MeshReuse::kept), first);
  EXPECT_EQ(stats().hits, hits) << "the first mesh was dropped and made again";
}

TEST_F(MeshCache, ShapeSizeEstimateGrowsWithTheShape) {
  ShapeHandle small = box(0, 0, 0, 1, 1, 1);
  std::vector<ShapeHandle> cubes;
  // Unit cubes 3 apart leave gaps of 2, so the fuse has nothing to merge and the estimate must be
  // four times that of one cube.
  for (int i = 0; i < 4; ++i) cubes.push_back(box(3.0 * i, 0, 0, 1, 1, 1));
  ShapeHandle four = take(fuse_all(cubes));
  EXPECT_GT(shape_memory(small), 0);
  EXPECT_NEAR(shape_memory(four), 4 * shape_memory(small), 1e-9);
  EXPECT_EQ(occt_shape_bytes(0), -1);
}

}  // namespace
}  // namespace korvel::testing
