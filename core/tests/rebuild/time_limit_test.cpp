// A rebuild under a time limit: the feature whose operation ran past it fails with the limit's text,
// the features before and after it rebuild as usual, and no handle is left behind.
#include <gtest/gtest.h>

#include <string>

#include "kernel/occt.h"
#include "mesh_docs.h"
#include "occt/kernel_process.h"
#include "rebuild/driver.h"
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

// Each row is a feature that runs past the limit in its own way, with a box after it. The feature fails with
// the limit's text and the box still builds.
struct SlowFeature {
  const char* name;
  std::string features;  // the slow feature (and what it needs), as JSON objects
  // the document's meshes, as JSON objects: made when the row runs, as every test of this program would
  // otherwise make the large ones again at its start
  std::string (*meshes)();
};

void PrintTo(const SlowFeature& c, std::ostream* os) { *os << c.name; }

// A sphere mesh with one triangle split at the middle of a side that its neighbour does not share: the mesh's
// own topology does not close there, so it is sewn.
testing::TestMesh sphere_with_a_t_junction(int n) {
  testing::TestMesh m = testing::sphere_mesh(n);
  const int a = m.i[0], b = m.i[1], c = m.i[2];
  const int mid = static_cast<int>(m.p.size() / 3);
  for (int k = 0; k < 3; ++k) m.p.push_back((m.p[3 * a + k] + m.p[3 * b + k]) / 2);
  m.i[1] = mid;
  m.i.insert(m.i.end(), {mid, b, c});
  return m;
}

std::string box_sketch_and_extrusion(const std::string& sketch, const std::string& extrusion, double size) {
  return rect_sketch(sketch, 0, 0, size, size) + R"(,{"id":")" + extrusion + R"(","type":"extrude","sketch":")" +
         sketch + R"(","distance":)" + num(size) + "}";
}

class SlowFeatures : public ::testing::TestWithParam<SlowFeature> {};

TEST_P(SlowFeatures, FailPastTheLimitAndTheBoxAfterStands) {
  const SlowFeature& c = GetParam();
  auto doc = document_from_json(R"({"features":[)" + c.features + "," + rect_sketch("s3", 400, 0, 410, 10) +
                                R"(,{"id":"e3","type":"extrude","sketch":"s3","distance":10}],"meshes":[)" +
                                c.meshes() + "]}");
  ASSERT_TRUE(doc.ok()) << doc.error();
  const int registry_before = occt_registry_count();
  set_kernel_time_limit(kLimit);
  {
    RebuildOutput out = rebuild_document(*doc);
    set_kernel_time_limit(0);
    ASSERT_GE(out.features.size(), 3u);
    const FeatureStatus& slow = out.features[out.features.size() - 3];
    EXPECT_EQ(slow.error.value_or("built"), "stopped after running past the time limit of 0.4 s") << slow.id;
    EXPECT_TRUE(out.features.back().ok);
    ASSERT_FALSE(out.infos.empty());
    EXPECT_NEAR(out.infos.back().volume, 1000, 1e-6);
  }
  set_kernel_time_limit(0);
  EXPECT_EQ(occt_registry_count(), registry_before);
}

INSTANTIATE_TEST_SUITE_P(
    Arms, SlowFeatures,
    ::testing::Values(
        // Mended fault: the mesh's own topology was built without ever looking at the limit, so only ending
        // the worker stopped a large one.
        SlowFeature{"MeshSolidOfItsOwnTopology", testing::kMeshSolidFeature,
                    [] { return testing::sphere_mesh(200).json("m1"); }},
        SlowFeature{"MeshSolidSewn", testing::kMeshSolidFeature,
                    [] { return sphere_with_a_t_junction(60).json("m1"); }},
        // Mended fault: each of the copies' many short calls stayed under the limit, so the pattern ran on for
        // minutes (a hundred by a hundred took four).
        SlowFeature{"PatternOfManyCopies",
                    box_sketch_and_extrusion("s1", "e1", 1) +
                        R"(,{"id":"p1","type":"patternRect","body":0,"dir1":[1,0,0],"count1":40,"spacing1":2,)"
                        R"("dir2":[0,1,0],"count2":40,"spacing2":2})",
                    [] { return std::string(); }}),
    [](const ::testing::TestParamInfo<SlowFeature>& info) { return std::string(info.param.name); });

// Regression: a feature whose arm succeeded while running past the limit was failed, but what its arm had
// put into the state stayed there, so the features after it built on the output of a failed feature. A limit
// of a nanosecond lets the sketch's arm (no kernel call) succeed and always be past the limit.
TEST(RebuildTimeLimit, AFeatureFailedPastTheLimitAfterItsArmSucceededLeavesNoTrace) {
  auto doc = document_from_json(R"({"features":[)" + rect_sketch("s1", 0, 0, 10, 10) +
                                R"(,{"id":"e1","type":"extrude","sketch":"s1","distance":10},)" +
                                rect_sketch("s2", 20, 0, 30, 10) +
                                R"(,{"id":"e2","type":"extrude","sketch":"s2","distance":10}]})");
  ASSERT_TRUE(doc.ok()) << doc.error();
  ASSERT_EQ(doc->features.size(), 4u);
  const int registry_before = occt_registry_count();
  {
    RebuildState state;
    state.meshes = &doc->meshes;
    std::vector<std::string> keys;
    std::vector<FeatureStatus> statuses;
    run_feature_with_status(doc->features[0], state, keys, statuses, {});
    run_feature_with_status(doc->features[1], state, keys, statuses, {});
    ASSERT_EQ(state.bodies.size(), 1u);
    const std::vector<std::string> keys_before = keys;
    set_kernel_time_limit(1e-9);
    run_feature_with_status(doc->features[2], state, keys, statuses, {});
    set_kernel_time_limit(0);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[2].error.value_or("built"), "stopped after running past the time limit of 1e-09 s");
    EXPECT_EQ(state.sketches.count("s2"), 0u) << "the failed sketch is still there for later features";
    EXPECT_EQ(state.bodies.size(), 1u);
    EXPECT_EQ(keys, keys_before);
    run_feature_with_status(doc->features[3], state, keys, statuses, {});
    EXPECT_FALSE(statuses[3].ok) << "extruded the sketch of a failed feature";
    EXPECT_EQ(state.bodies.size(), 1u);
  }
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
