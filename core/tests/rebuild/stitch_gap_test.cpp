// Six square patches of a 10 mm cube stitched into a solid: edge to edge it is the cube, whose report is its
// export's; across a gap the sewn solid's volume would be one reading among several, so the gap is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_walls.h"

namespace korvel {
namespace {

// A 10 mm square patch on the plane through `origin` spanned by x and y (its normal their cross product).
std::string square_patch(int n, std::array<double, 3> origin, std::array<double, 3> x, std::array<double, 3> normal) {
  const std::string id = std::to_string(n);
  return R"({"id":"s)" + id + R"(","type":"sketch","plane":{"origin":)" + vec_text(origin[0], origin[1], origin[2]) +
         R"(,"xDir":)" + vec_text(x[0], x[1], x[2]) + R"(,"normal":)" + vec_text(normal[0], normal[1], normal[2]) +
         R"(},"geom":[],"regions":[{"loops":[[{"k":"line","a":[0,0],"b":[10,0]},{"k":"line","a":[10,0],"b":[10,10]},)"
         R"({"k":"line","a":[10,10],"b":[0,10]},{"k":"line","a":[0,10],"b":[0,0]}]]}]},{"id":"p)" +
         id + R"(","type":"patch","sketch":"s)" + id + R"("})";
}

std::string cube_of_patches(double top_gap) {
  std::vector<std::string> f = {square_patch(0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}),
                                square_patch(1, {0, 0, 10 + top_gap}, {1, 0, 0}, {0, 0, 1}),
                                square_patch(2, {0, 0, 0}, {1, 0, 0}, {0, -1, 0}),
                                square_patch(3, {0, 10, 0}, {1, 0, 0}, {0, -1, 0}),
                                square_patch(4, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}),
                                square_patch(5, {10, 0, 0}, {0, 1, 0}, {1, 0, 0}),
                                R"({"id":"st","type":"stitch","bodies":[0,1,2,3,4,5],"tolerance":0.01})"};
  return features_doc(f);
}

TEST(StitchAcrossAGap, EdgeToEdgeIsTheCubeItsExportReadsBack) {
  auto doc = document_from_json(cube_of_patches(0));
  ASSERT_TRUE(doc.ok()) << doc.error();
  RebuildOutput out = rebuild_document(*doc);
  ASSERT_TRUE(out.features.back().ok) << out.features.back().error.value_or("");
  ASSERT_EQ(out.bodies.size(), 1u);
  EXPECT_NEAR(out.infos[0].volume, 1000, 1e-6 * 1000);
  expect_report_is_export(out, 0, "stitched cube");
}

// Sewn across 0.005 mm, the report said 1,000.167 mm³ and the export read back 1,000.333.
TEST(StitchAcrossAGap, AGapWiderThanTheModellingToleranceIsRefused) {
  auto doc = document_from_json(cube_of_patches(0.005));
  ASSERT_TRUE(doc.ok()) << doc.error();
  RebuildOutput out = rebuild_document(*doc);
  const FeatureStatus& stitch = out.features.back();
  EXPECT_FALSE(stitch.ok);
  EXPECT_EQ(stitch.error.value_or("").rfind("stitch failed - the surfaces meet only within ", 0), 0u)
      << stitch.error.value_or("");
}

}  // namespace
}  // namespace korvel
