// Measuring, placing and grouping shapes, and the cone and cylinder primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/occt.h"
#include "kernel_test.h"
#include "occt/kernel_error.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

TEST_F(KernelTest, CubeMassPropertiesAndExactBox) {
  ShapeHandle cube = box(0, 0, 0, 10, 10, 10);
  MassProperties m = take(mass_properties(cube));
  EXPECT_NEAR(m.volume, 1000, 1e-6);
  EXPECT_NEAR(m.area, 600, 1e-6);
  for (double c : m.centre) EXPECT_NEAR(c, 5, 1e-9);
  // The box is the extent itself, without tolerance enlargement.
  std::array<double, 6> b = bbox(cube);
  const std::array<double, 6> expected{0, 0, 0, 10, 10, 10};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(b[i], expected[i], 1e-9) << i;
}

TEST_F(KernelTest, BoxOfEmptyCompoundFailsWithoutText) {
  ShapeHandle empty = take(make_compound({}));
  EXPECT_EQ(occt_copy_handle(0), 0);  // leaves "invalid shape handle"
  double out[6];
  EXPECT_EQ(occt_bounding_box(empty.raw(), out), 0);
  EXPECT_EQ(error_text(), "") << "a void box writes no text, and the earlier call's text is not its own";
}

TEST_F(KernelTest, CountSolids) {
  ShapeHandle a = box(0, 0, 0, 1, 1, 1), b = box(5, 0, 0, 1, 1, 1);
  std::vector<ShapeHandle> both;
  both.push_back(std::move(a));
  both.push_back(std::move(b));
  ShapeHandle pair = take(make_compound(both));
  EXPECT_EQ(occt_count_solids(pair.raw()), 2);
  ShapeHandle square = take(path_wire(kXY, rect_loop(0, 0, 1, 1)));
  ShapeHandle shell = take(extrude_profile(square, {0, 0, 1}));
  EXPECT_EQ(occt_count_solids(shell.raw()), 0);
  int gone = both[0].raw();
  both[0].reset();
  EXPECT_EQ(occt_count_solids(gone), -1);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

TEST_F(KernelTest, DistanceBetweenSolids) {
  ShapeHandle a = box(0, 0, 0, 10, 10, 10);
  ShapeHandle touching = box(10, 0, 0, 5, 5, 5);
  ShapeHandle apart = box(0, 0, 13, 5, 5, 5);
  EXPECT_NEAR(occt_distance(a.raw(), touching.raw()), 0, 1e-9);
  EXPECT_NEAR(occt_distance(a.raw(), apart.raw()), 3, 1e-9);
  int gone = touching.raw();
  touching.reset();
  EXPECT_EQ(occt_distance(a.raw(), gone), -1.0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

TEST_F(KernelTest, TransformMovesAndRefusesSingularMatrix) {
  ShapeHandle cube = box(0, 0, 0, 10, 10, 10);
  ShapeHandle moved = take(transform_shape(cube, {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0}));
  EXPECT_NEAR(bbox(moved)[0], 5, 1e-9);
  EXPECT_NEAR(bbox(moved)[3], 15, 1e-9);
  EXPECT_NEAR(bbox(cube)[0], 0, 1e-9) << "the input must stay unchanged";
  // A quarter turn about z and a uniform scale of 2.
  ShapeHandle turned = take(transform_shape(cube, {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0}));
  EXPECT_NEAR(volume(turned), 8000, 1e-6);
  EXPECT_NEAR(bbox(turned)[0], -20, 1e-9);

  int before = occt_registry_count();
  auto singular = transform_shape(cube, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
  ASSERT_FALSE(singular.ok());
  EXPECT_NE(singular.error(), "kernel error");
  EXPECT_EQ(occt_registry_count(), before);
}

TEST_F(KernelTest, TranslateByZeroStillGivesANewHandle) {
  ShapeHandle cube = box(0, 0, 0, 1, 1, 1);
  ShapeHandle copy = take(translate_shape(cube, {0, 0, 0}));
  EXPECT_NE(copy.id(), cube.id());
  EXPECT_NEAR(volume(copy), 1, 1e-9);
}

TEST_F(KernelTest, CompoundWithReleasedMemberStoresNothing) {
  std::vector<ShapeHandle> parts;
  parts.push_back(box(0, 0, 0, 1, 1, 1));
  parts.push_back(box(2, 0, 0, 1, 1, 1));
  int gone = parts[1].raw();
  parts[1].reset();
  int ids[] = {parts[0].raw(), gone};
  int before = occt_registry_count();
  EXPECT_EQ(occt_make_compound(2, ids), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(occt_registry_count(), before);
}

TEST_F(KernelTest, PointedConeHasItsTipAlongTheAxis) {
  const Vec3 origin{1, 2, 3}, dir{0, 0, 2};
  ShapeHandle cone = take(make_cone(origin, dir, 4, 0, 9));
  EXPECT_NEAR(volume(cone), std::numbers::pi * 16 * 9 / 3, 1e-6);
  std::array<double, 6> b = bbox(cone);
  EXPECT_NEAR(b[5], 3 + 9, 1e-7);
  EXPECT_NEAR(b[2], 3, 1e-7);
  ShapeHandle cyl = take(make_cylinder({0, 0, 0}, {1, 0, 0}, 2, 5));
  EXPECT_NEAR(volume(cyl), std::numbers::pi * 4 * 5, 1e-6);
  EXPECT_NEAR(bbox(cyl)[3], 5, 1e-7);
}

TEST_F(KernelTest, PrimitivesRefuseZeroDirectionWithKernelText) {
  auto r = make_cylinder({0, 0, 0}, {0, 0, 0}, 1, 1);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error(), "kernel error");
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace korvel::testing
