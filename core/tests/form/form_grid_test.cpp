// Patch grids: regular regions merge into one grid, sharp edges and rings bound them, and every patch
// lands in exactly one grid with its own poles.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cages.h"
#include "form/form_grid.h"

namespace korvel {
namespace {

using testing::Cage;

FormPatches patches_of(const Cage& c) {
  auto form = form_cage_patches(c.verts, c.faces, c.creases);
  EXPECT_TRUE(form) << form.error();
  return std::move(form).value();
}

// Adds up the patches covered by the grids, each grid holding u times v of them. A total equal to
// the number of patches is what the tests use to show that none is left out or taken twice.
std::size_t cells(const std::vector<FormPatch>& grids) {
  std::size_t n = 0;
  for (const auto& g : grids) n += std::size_t{g.u} * g.v;
  return n;
}

// Neighbouring cubic spans share their end poles, so four spans need 3 * 4 + 1 = 13 poles each
// way. There is one flag for each border span, 2 * (4 + 4) = 16, and an open border counts as
// sharp.
TEST(FormGrid, OpenRegularPlaneIsOneGridWithSharpBorders) {
  const auto grids = form_grids(patches_of(testing::plane_cage(4, 4, 0.5)));
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0].u, 4u);
  EXPECT_EQ(grids[0].v, 4u);
  EXPECT_EQ(grids[0].poles.size(), 13u * 13u);
  EXPECT_EQ(grids[0].flags, std::vector<bool>(16, true));
}

TEST(FormGrid, SingleQuadIsOneSpanWithFourSharpBorders) {
  const auto grids = form_grids(patches_of(testing::plane_cage(1, 1)));
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0].u, 1u);
  EXPECT_EQ(grids[0].v, 1u);
  EXPECT_EQ(grids[0].poles.size(), 16u);
  EXPECT_EQ(grids[0].flags, std::vector<bool>(4, true));
}

// A grid's poles are its cells' poles: every patch pole stands somewhere in its grid.
TEST(FormGrid, EveryPatchIsInOneGridWithItsPoles) {
  for (const Cage& c :
       {testing::box_cage(), testing::fan_cage(), testing::creased_box_cage(), testing::torus_cage(5, 4)}) {
    const FormPatches form = patches_of(c);
    const auto grids = form_grids(form);
    EXPECT_EQ(cells(grids), form.patches.size());
    // The set compares coordinates exactly, so the poles must be carried into the grids unchanged.
    std::set<std::array<double, 3>> poles;
    for (const auto& g : grids) poles.insert(g.poles.begin(), g.poles.end());
    for (const auto& p : form.patches)
      for (const auto& q : p) EXPECT_TRUE(poles.contains(q));
  }
}

TEST(FormGrid, BoxSplitsAtItsThreeFaceCorners) {
  const FormPatches form = patches_of(testing::box_cage());
  const auto grids = form_grids(form);
  EXPECT_GT(grids.size(), 1u);
  EXPECT_LT(grids.size(), form.patches.size()) << "regular regions merge";
}

// The plane has five vertices to a row, so the creases are 2-7, 7-12, 12-17 and 17-22, cutting it
// from border to border. Each half has 2 x 4 = 8 cells.
TEST(FormGrid, CreaseSplitsARegularRegionAndMarksItsSides) {
  Cage c = testing::plane_cage(4, 4, 0.5);
  for (Index j = 0; j < 4; ++j) c.creases.push_back({j * 5 + 2, (j + 1) * 5 + 2});  // the line x = 2
  const auto grids = form_grids(patches_of(c));
  ASSERT_EQ(grids.size(), 2u);
  for (const auto& g : grids) {
    EXPECT_EQ(std::size_t{g.u} * g.v, 8u);
    EXPECT_EQ(std::count(g.flags.begin(), g.flags.end(), true), static_cast<long>(g.flags.size()))
        << "every border is open or the crease";
  }
}

// Four cells in a row would bring a grid back to its own start, so it must stop at three at most.
// The borders this leaves inside the ring are smooth and their flags stay false.
TEST(FormGrid, RingNeverClosesOnItself) {
  const auto grids = form_grids(patches_of(testing::torus_cage(4, 4)));
  EXPECT_EQ(cells(grids), 16u);
  for (const auto& g : grids) {
    EXPECT_LT(g.u, 4u);
    EXPECT_LT(g.v, 4u);
    EXPECT_EQ(g.flags, std::vector<bool>(g.flags.size(), false)) << "a smooth ring has no sharp side";
  }
}

// Side 0 of the first cell leads to the second, and side 2 of that one leads back. Sides 1 and 2
// of the first cell lie on the plane's border, where the lookup gives an empty result.
TEST(FormGrid, NeighbourAcrossAnOpenEdgeIsNone) {
  const FormPatches form = patches_of(testing::plane_cage(2, 1));
  // Taken once from the whole form, so that every lookup judges by the same measure.
  const double tol = form_merge_tolerance(form);
  EXPECT_FALSE(form_patch_neighbour(form, {0, 0}, 2, tol));
  EXPECT_FALSE(form_patch_neighbour(form, {0, 0}, 1, tol));
  auto next = form_patch_neighbour(form, {0, 0}, 0, tol);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, (FormCell{1, 0}));
  auto back = form_patch_neighbour(form, *next, 2, tol);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (FormCell{0, 0}));
}

}  // namespace
}  // namespace korvel
