// Freeform patch seams in the display mesh: a smooth seam has no edge line and shared normals; a
// crease keeps both. Also the form-surface table's lookups and its limit.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Builder.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <cmath>
#include <map>

#include "kernel/form/form_surface.h"
#include "kernel/naming/registry.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "test_shapes.h"
#include "two_patches.h"

namespace korvel::testing {
namespace {

Blob fine_mesh(const ShapeHandle& body) { return read_blob(take(tessellate_shape(body, 0.01, 0.1))); }

struct Seam {
  std::size_t polyline_points = 0;
  double normal_gap = 0;  // the largest angle between the two faces' normals at one seam point
};

// The edge at x = 3 and the normals of the vertices that lie on it, compared across the two faces.
Seam seam_of(const Blob& b) {
  Seam seam;
  bool found = false;
  for (const std::vector<float>& e : b.edges) {
    // Border edges have polylines; the seam (x = 3 at both ends) is picked out by position.
    if (e.size() >= 6 && std::abs(e[0] - 3) < 1e-6 && std::abs(e[e.size() - 3] - 3) < 1e-6) {
      seam.polyline_points = e.size() / 3, found = true;
    }
  }
  if (!found) seam.polyline_points = 0;
  std::map<long, std::vector<std::size_t>> by_y;  // seam vertices of both faces keyed by y
  for (std::size_t v = 0; v < b.positions.size() / 3; ++v) {
    if (std::abs(b.positions[3 * v] - 3) < 1e-6) by_y[std::lround(b.positions[3 * v + 1] * 1e5)].push_back(v);
  }
  for (const auto& [y, vs] : by_y) {
    for (std::size_t i = 1; i < vs.size(); ++i) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += b.normals[3 * vs[0] + k] * b.normals[3 * vs[i] + k];
      seam.normal_gap = std::max(seam.normal_gap, std::acos(std::min(1.0, dot)));
    }
  }
  return seam;
}

TEST_F(KernelTest, SmoothSeamBetweenPatchesHasNoLineAndSharedNormals) {
  Blob b = fine_mesh(TwoPatches().body());
  ASSERT_EQ(b.faces.size(), 2u);
  EXPECT_EQ(b.edges.size(), 7u) << "two patches sewn along one edge";
  Seam s = seam_of(b);
  EXPECT_EQ(s.polyline_points, 0u);
  EXPECT_LT(s.normal_gap, 1e-5);
}

TEST_F(KernelTest, CreaseFlagKeepsTheSeamLineAndBothNormals) {
  // The border u = 1 of the first patch (its nv spans come second) is marked sharp.
  Seam s = seam_of(fine_mesh(TwoPatches().body({0, 1, 0, 0})));
  EXPECT_GE(s.polyline_points, 2u);
  EXPECT_NEAR(s.normal_gap, std::atan(0.35) - std::atan(0.3), 2e-3);
}

TEST_F(KernelTest, PatchesMeetingAtMoreThanFiveDegreesKeepTheirSeam) {
  TwoPatches p;
  p.b = patch(3, {0.45, 1.2, 1.5, 2.0});  // slope 0.75 against 0.3 at the join
  Seam s = seam_of(fine_mesh(p.body()));
  EXPECT_GE(s.polyline_points, 2u);
  EXPECT_GT(s.normal_gap, 0.2);
}

TEST(FormSurfaceTable, FindsBasisSurfacesAndDropsTheOldestBeyondItsLimit) {
  Handle(Geom_BSplineSurface) first = patch(0, {0, 0, 0, 0});
  kernel::register_form_surface(first, 1, 1, {1, 0, 1, 0});
  kernel::FormSurfaceInfo info;
  // A trimmed surface holds its own copy of the basis: registered, that copy is found through it.
  Handle(Geom_RectangularTrimmedSurface) trimmed = new Geom_RectangularTrimmedSurface(first, 0, 0.5, 0, 0.5);
  TopoDS_Face on_trimmed;
  BRep_Builder().MakeFace(on_trimmed, trimmed, 1e-7);
  EXPECT_FALSE(kernel::form_surface_info(on_trimmed, &info)) << "an equal surface is not the same surface";
  kernel::register_form_surface(trimmed->BasisSurface(), 1, 1, {1, 0, 1, 0});
  ASSERT_TRUE(kernel::form_surface_info(on_trimmed, &info));
  EXPECT_EQ(info.flags, (std::vector<std::uint8_t>{1, 0, 1, 0}));
  kernel::register_form_surface(first, 2, 2, {});  // an existing entry stays as it was
  ASSERT_TRUE(kernel::form_surface_info(BRepBuilderAPI_MakeFace(first, 1e-7).Face(), &info));
  EXPECT_EQ(info.nu, 1);

  Handle(Geom_BSplineSurface) last;
  for (int i = 0; i < 30000; ++i) {
    last = patch(0, {0, 0, 0, 0});
    kernel::register_form_surface(last, 1, 1, {0, 0, 0, 0});
  }
  EXPECT_FALSE(kernel::form_surface_info(BRepBuilderAPI_MakeFace(first, 1e-7).Face(), nullptr));
  EXPECT_TRUE(kernel::form_surface_info(BRepBuilderAPI_MakeFace(last, 1e-7).Face(), nullptr));
}

TEST_F(KernelTest, BoundingBoxOfPatchBodyIsTheExactBoxOfItsSurfaces) {
  std::array<double, 6> b = bbox(TwoPatches().body());
  // Neither a mesh's deflection nor the faces' tolerances widen it.
  const std::array<double, 6> exact{0, 0, 0, 6, 3, 1.8};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(b[i], exact[i], 1e-6) << i;
}

}  // namespace
}  // namespace korvel::testing
