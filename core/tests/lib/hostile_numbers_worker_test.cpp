// Documents and views with numbers past the model's reach, sent to the kernel worker: each call is answered
// with its failed feature or view and a plain text, and the same worker serves every one of them. Before
// the numbers were checked, the far hole circle and sketch plane crashed the worker and the flange angle
// held it past its time limit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "json.h"
#include "kernel_worker.h"
#include "occt/kernel_error.h"
#include "worker_call.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVEL_FIXTURES_DIR) + "/rebuild/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Reply call(KernelWorker& worker, std::string_view command, std::string args) {
  return testing::call_worker(worker, command, std::move(args));
}

struct HostileDoc {
  const char* file;
  const char* text;  // a text the bundle's summary must hold
};

void PrintTo(const HostileDoc& c, std::ostream* os) { *os << c.file; }

class HostileDocsInTheWorker : public testing::RowsInOneWorker<HostileDoc, 20> {};

TEST_P(HostileDocsInTheWorker, FailTheFeatureAndKeepTheWorker) {
  const HostileDoc& c = GetParam();
  Reply r = testing::rebuild_in(*worker_, fixture(c.file));
  ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  const std::string header = testing::bundle_summary(r.body);
  EXPECT_NE(header.find(c.text), std::string::npos) << header;
  EXPECT_FALSE(names_kernel_class(header)) << header;
  EXPECT_EQ(worker_->pid(), pid_) << "the worker stayed up";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileDocsInTheWorker,
    ::testing::Values(
        HostileDoc{"hostile_hole_circle_far.json", "sketch point lies more than 1e12 mm from the origin"},
        HostileDoc{"hostile_hole_circle_far_tapered.json", "sketch point lies more than 1e12 mm from the origin"},
        HostileDoc{"hostile_plane_origin_far.json", "sketch plane origin lies more than 1e12 mm from the origin"},
        HostileDoc{"hostile_flange_angle.json", "flange angle must lie between -360"},
        HostileDoc{"hostile_revolve_far.json", "sketch point lies more than 1e12 mm from the origin"},
        HostileDoc{"hostile_hole_directions.json", "hole direction has no length"},
        HostileDoc{"hostile_draft_zero_pull.json", "draft pull direction has no length"},
        HostileDoc{"hostile_pattern_zero_axis.json", "pattern axis has no direction"},
        HostileDoc{"hostile_taper_self_touching.json", "a tapered profile must not touch itself"},
        HostileDoc{"hostile_loft_tilted_middle.json", "needs its sections in parallel planes"},
        HostileDoc{"hostile_ellipse_long_thin.json", "sketch radius is longer than 1e8 mm"}));

// Directions of no length fail their own view with a plain text; valid ones written at 1e-300 or 1e300
// project like unit ones (1e300 failed: its square overflows).
TEST_F(HostileDocsInTheWorker, ViewDirectionsAtAnyScale) {
  const std::string views =
      R"([{"dir":[0,0,1],"x":[1,0,0]},{"dir":[0,0,1e-300],"x":[1,0,0]},{"dir":[0,0,1e300],"x":[1e300,0,0]},)"
      R"({"dir":[0,0,1],"x":[0,0,0]},{"dir":[0,0,0],"x":[1,0,0]},{"dir":[0,0,1],"x":[0,0,5]},)"
      R"({"dir":[0,0,1],"x":[1,0,0],"section":{"origin":[1e300,0,0]}}])";
  Reply r =
      call(*worker_, "project_views", R"({"doc":)" + json_quote(fixture("box.json")) + R"(,"views":)" + views + "}");
  ASSERT_EQ(r.kind, Reply::Kind::Json) << r.body;
  auto parsed = json::parse_value(r.body);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const std::vector<Value>& got = parsed->items;
  ASSERT_EQ(got.size(), 7u) << r.body;
  auto lines = [&](std::size_t i) { return json_text(*json_member(got[i], "lines")); };
  auto error = [&](std::size_t i) { return json_text(*json_member(got[i], "error")); };
  EXPECT_NE(lines(0), "[]");
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(error(i), "null") << "view " << i;
    EXPECT_EQ(lines(i), lines(0)) << "view " << i;
  }
  EXPECT_EQ(error(3), json_quote("view x direction has no length"));
  EXPECT_EQ(error(4), json_quote("view direction has no length"));
  EXPECT_EQ(error(5), json_quote("view x direction runs along the view direction"));
  EXPECT_EQ(error(6), json_quote("section point lies more than 1e12 mm from the origin"));
  EXPECT_FALSE(names_kernel_class(r.body)) << r.body;
  EXPECT_EQ(worker_->pid(), pid_) << "the worker stayed up";
}

}  // namespace
}  // namespace korvel
