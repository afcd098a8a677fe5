// A rebuild under a time limit: the feature whose operation ran past it fails with the limit's text,
// the features before and after it rebuild as usual, and no handle is left behind.
#include <gtest/gtest.h>

#include <string>

#include "kernel/occt.h"
#include "occt/kernel_process.h"
#include "rebuild/rebuild.h"
#include "rebuild/rebuild_cache.h"

namespace korvel {
namespace {

std::string num(double v) { return std::to_string(v); }

std::string rect_sketch(const std::string& id, double x0, double y0, double x1, double y1) {
  auto line = [](double ax, double ay, double bx, double by) {
    return R"({"k":"line","a":[)" + num(ax) + "," + num(ay) + R"(],"b":[)" + num(bx) + "," + num(by) + "]}";
  };
  const std::string loop = "[" + line(x0, y0, x1, y0) + "," + line(x1, y0, x1, y1) + "," + line(x1, y1, x0, y1) + "," +
                           line(x0, y1, x0, y0) + "]";
  return R"({"id":")" + id +
         R"(","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[],"regions":[{"loops":[)" +
         loop + "]}]}";
}

// A 300 x 300 plate, cut through by one prism of a region with 196 holes (a single long boolean),
// then a box of its own.
std::string plate_then_box() {
  auto line = [](double ax, double ay, double bx, double by) {
    return R"({"k":"line","a":[)" + num(ax) + "," + num(ay) + R"(],"b":[)" + num(bx) + "," + num(by) + "]}";
  };
  std::string loops = "[" + line(0, 0, 300, 0) + "," + line(300, 0, 300, 300) + "," + line(300, 300, 0, 300) + "," +
                      line(0, 300, 0, 0) + "]";
  for (int i = 0; i < 14; ++i)
    for (int j = 0; j < 14; ++j)
      loops += R"(,[{"k":"circle","c":[)" + num(10 + 20 * i) + "," + num(10 + 20 * j) + R"(],"r":3}])";
  return R"({"features":[)" + rect_sketch("s1", 0, 0, 300, 300) +
         R"(,{"id":"e1","type":"extrude","sketch":"s1","distance":10},)" +
         R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[],"regions":[{"loops":[)" +
         loops + R"(]}]},{"id":"h1","type":"extrude","sketch":"s2","distance":1,"through":true,"operation":"cut"},)" +
         rect_sketch("s3", 400, 0, 410, 10) + R"(,{"id":"e3","type":"extrude","sketch":"s3","distance":10}]})";
}

// Far below the cut's seconds and far above the milliseconds of every feature before it, also on a busy
// machine of two cores, where a limit of 0.05 s cut the plate's own extrusion now and then.
constexpr double kLimit = 0.4;

TEST(RebuildTimeLimit, TheFeaturePastTheLimitFailsAndTheRebuildGoesOn) {
  auto doc = document_from_json(plate_then_box());
  ASSERT_TRUE(doc.ok()) << doc.error();
  const int registry_before = occt_registry_count();
  set_kernel_time_limit(kLimit);
  {
    RebuildOutput out = rebuild_document(*doc);
    set_kernel_time_limit(0);
    const std::pair<const char*, const char*> want[] = {
        {"s1", ""}, {"e1", ""}, {"s2", ""}, {"h1", "stopped after running past the time limit of 0.4 s"},
        {"s3", ""}, {"e3", ""}};
    ASSERT_EQ(out.features.size(), std::size(want));
    for (size_t i = 0; i < out.features.size(); ++i) {
      EXPECT_EQ(out.features[i].id, want[i].first);
      EXPECT_EQ(out.features[i].error.value_or(""), want[i].second) << want[i].first;
    }
    ASSERT_EQ(out.infos.size(), 2u);
    EXPECT_NEAR(out.infos[0].volume, 300.0 * 300 * 10, 1e-3) << "the plate as it was before the cut";
    EXPECT_NEAR(out.infos[1].volume, 1000, 1e-6);
  }
  set_kernel_time_limit(0);
  EXPECT_EQ(occt_registry_count(), registry_before);
}

// A form of 7,200 triangles and a box after it: the form's build (cage and kernel alike) is one operation
// under the limit, so it fails with the limit's text and the box still builds.
std::string triangle_form_then_box() {
  const int n = 60;
  std::string verts, faces;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      verts += (verts.empty() ? "[" : ",[") + num(2.0 * i) + "," + num(2.0 * j) + "," + num((i * j) % 3) + "]";
  auto at = [n](int i, int j) { return std::to_string(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      faces += (faces.empty() ? "[" : ",[") + at(i, j) + "," + at(i + 1, j) + "," + at(i + 1, j + 1) + "]";
      faces += ",[" + at(i, j) + "," + at(i + 1, j + 1) + "," + at(i, j + 1) + "]";
    }
  return R"({"features":[{"id":"f1","type":"form","verts":[)" + verts + R"(],"faces":[)" + faces + "]}," +
         rect_sketch("s3", 400, 0, 410, 10) + R"(,{"id":"e3","type":"extrude","sketch":"s3","distance":10}]})";
}

TEST(RebuildTimeLimit, AFormPastTheLimitFailsWithTheLimitsText) {
  auto doc = document_from_json(triangle_form_then_box());
  ASSERT_TRUE(doc.ok()) << doc.error();
  const int registry_before = occt_registry_count();
  set_kernel_time_limit(kLimit);
  {
    RebuildOutput out = rebuild_document(*doc);
    set_kernel_time_limit(0);
    ASSERT_EQ(out.features.size(), 3u);
    EXPECT_EQ(out.features[0].error.value_or(""), "stopped after running past the time limit of 0.4 s");
    EXPECT_TRUE(out.features[2].ok);
    ASSERT_EQ(out.infos.size(), 1u);
    EXPECT_NEAR(out.infos[0].volume, 1000, 1e-6);
  }
  set_kernel_time_limit(0);
  EXPECT_EQ(occt_registry_count(), registry_before);
}

// What a feature past the limit made depends on the clock: no state from it on is kept, so the same
// document rebuilt without the limit through the same cache cuts the plate.
TEST(RebuildTimeLimit, NothingFromTheFeaturePastTheLimitOnIsKept) {
  const std::string text = plate_then_box();
  RebuildCache cache(256.0 * 1024 * 1024);
  set_kernel_time_limit(kLimit);
  const std::string limited = build_rebuild_bundle(text, &cache).value();
  set_kernel_time_limit(0);
  EXPECT_NE(limited.find("stopped after running past the time limit"), std::string::npos);
  EXPECT_EQ(cache.stats().states, 3u) << "the two sketches and the plate before the cut";
  const std::string whole = build_rebuild_bundle(text, &cache).value();
  EXPECT_EQ(whole.find("time limit"), std::string::npos);
  EXPECT_EQ(whole, build_rebuild_bundle(text, nullptr).value());
  EXPECT_EQ(cache.stats().features_reused, 3u);
}

}  // namespace
}  // namespace korvel
