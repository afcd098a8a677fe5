// The pipes, taper and flanges that were reported built though they ran through themselves, sent to the kernel
// worker as the page sends them: each refused feature comes back with its text, and a pipe that clears itself
// comes back built with its volume.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "json.h"
#include "kernel_worker.h"
#include "through_itself_docs.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

using namespace testing::through_itself;

struct WorkerRow {
  const char* label;
  std::string doc;
  std::string feature;
  std::string refusal;  // the start of the feature's text; empty: it builds one body of `volume`
  double volume;
};

void PrintTo(const WorkerRow& r, std::ostream* os) { *os << r.label; }

class RunsThroughItselfInTheWorker : public testing::RowsInOneWorker<WorkerRow> {};

TEST_P(RunsThroughItselfInTheWorker, RefusedWithItsTextOrBuiltWithItsVolume) {
  const WorkerRow& r = GetParam();
  Reply reply = testing::rebuild_in(*worker_, r.doc);
  ASSERT_EQ(reply.kind, Reply::Kind::Bytes) << reply.body;
  auto summary = json::parse_value(testing::bundle_summary(reply.body));
  ASSERT_TRUE(summary.ok()) << summary.error();
  const Value* feature = nullptr;
  for (const Value& f : json_member(*summary, "features")->items)
    if (json_member(f, "id")->s == r.feature) feature = &f;
  ASSERT_NE(feature, nullptr) << testing::bundle_summary(reply.body);
  const std::vector<Value>& bodies = json_member(*summary, "bodies")->items;
  if (!r.refusal.empty()) {
    ASSERT_FALSE(json_member(*feature, "ok")->b) << "reported built";
    EXPECT_EQ(json_member(*feature, "error")->s.rfind(r.refusal, 0), 0u) << json_member(*feature, "error")->s;
    return;
  }
  ASSERT_TRUE(json_member(*feature, "ok")->b) << json_member(*feature, "error")->s;
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NEAR(json_member(bodies[0], "volume")->number(), r.volume, 1e-4 * r.volume);
  EXPECT_FALSE(json_member(bodies[0], "surface")->b);
}

constexpr double kPi = std::numbers::pi;
const char* const kPipeRefused = "pipe failed (a bend is too tight for this diameter?)";
const char* const kFlangeBack = "the flange turns back through its own sheet";

INSTANTIATE_TEST_SUITE_P(
    IssueRows, RunsThroughItselfInTheWorker,
    ::testing::Values(
        WorkerRow{"arc_radius_2_270", arc_pipe(2, 270, 10), "p", kPipeRefused, 0},
        WorkerRow{"arc_radius_3_180", arc_pipe(3, 180, 10), "p", kPipeRefused, 0},
        WorkerRow{"arc_radius_4_270", arc_pipe(4, 270, 10), "p", kPipeRefused, 0},
        WorkerRow{"zigzag_legs_6_apart", path3d_pipe({{{0, 0, 0}, {30, 0, 0}, {30, 6, 0}, {0, 6, 0}}}, 10), "p",
                  kPipeRefused, 0},
        WorkerRow{"last_leg_3", path3d_pipe({{{0, 0, 0}, {0, 0, 30}, {3, 0, 30}}}, 10), "p", kPipeRefused, 0},
        WorkerRow{"taper_past_the_ridge", tapered_rectangle(40, 30, 20, 36.87), "e",
                  "taper 36.87\xC2\xB0 does not fit this profile over that distance (", 0},
        WorkerRow{"flange_200", flanged_sheet(80, 50, 2, 2, 200, 20), "fl", kFlangeBack, 0},
        WorkerRow{"flange_270", flanged_sheet(80, 50, 2, 2, 270, 20), "fl", kFlangeBack, 0},
        // The control: a tube that clears itself, its mitred corner keeping section times centre line.
        WorkerRow{"mitred_elbow_builds", polyline_pipe({{{0, 0}, {30, 0}, {30, 30}}}, 10), "p", "", kPi * 25 * 60}),
    [](const ::testing::TestParamInfo<WorkerRow>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvel
