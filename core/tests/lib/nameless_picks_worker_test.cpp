// A pick stored without a name (a file of an earlier version, a pick snapped and never named) whose point no
// longer lies on an edge after an edit, through the real worker: it is pulled along its direction only onto an
// edge at least three times nearer than the next one; between two edges nearly as near, the fillet fails with a
// text that says what to do, in a warm worker, one that never saw the part and one restarted, alike.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "json.h"
#include "kernel_worker.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

using testing::member;
using testing::with_hooks;

// A 40 x 30 block `height` high with a fillet of radius 3 on one edge along x at y 0, picked at z `pick_z`.
std::string block_with_fillet(double height, double pick_z, const std::string& name = "") {
  const std::string h = std::to_string(height), z = std::to_string(pick_z);
  return R"({"features":[{"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("geom":[],"regions":[{"loops":[[{"k":"line","a":[0,0],"b":[40,0]},{"k":"line","a":[40,0],"b":[40,30]},)"
         R"({"k":"line","a":[40,30],"b":[0,30]},{"k":"line","a":[0,30],"b":[0,0]}]]}]},)"
         R"({"id":"e1","type":"extrude","sketch":"s1","distance":)" +
         h + R"(,"operation":"new"},{"id":"x","type":"fillet","edges":[{"body":0,"p":[20,0,)" + z + R"(],"d":[1,0,0])" +
         (name.empty() ? "" : R"(,"name":")" + name + "\"") + R"(}],"radius":3}]})";
}

struct Outcome {
  std::string error;  // of the fillet; empty when it built
  double volume = 0;
  double cog_z = 0;
};

Outcome outcome_of(const std::string& bundle) {
  Outcome out;
  auto header = json::parse_value(testing::bundle_summary(bundle));
  EXPECT_TRUE(header.ok());
  if (!header.ok()) return out;
  for (const Value& s : member(*header, "features")->items)
    if (!member(s, "ok")->b) out.error = member(s, "id")->s + ": " + member(s, "error")->s;
  const auto& bodies = member(*header, "bodies")->items;
  EXPECT_EQ(bodies.size(), 1u);
  if (bodies.empty()) return out;
  out.volume = member(bodies[0], "volume")->number();
  out.cog_z = member(bodies[0], "cog")->items.at(2).number();
  return out;
}

struct Row {
  const char* name;
  double height;       // the block's height after the edit; the edge was picked at z 10
  std::string error;   // of the fillet, or empty when it builds
  double fillet_at_z;  // where the fillet built, when it does
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class NamelessPick : public ::testing::TestWithParam<Row> {};

TEST_P(NamelessPick, SnapsOnlyOntoAClearlyNearestEdge) {
  const Row& row = GetParam();
  const std::string edited = block_with_fillet(row.height, 10);
  KernelWorker open(with_hooks());
  ASSERT_EQ(outcome_of(testing::rebuild_in(open, block_with_fillet(10, 10)).body).error, "");
  KernelWorker other(KernelWorkerOptions{});
  const std::string warm = testing::alike_in_every_worker(open, other, edited);

  const Outcome got = outcome_of(warm);
  if (!row.error.empty()) {
    EXPECT_EQ(got.error, "x: " + row.error);
    EXPECT_NEAR(got.volume, 40 * 30 * row.height, 1e-6) << "the failed fillet leaves the block as it is";
    return;
  }
  ASSERT_EQ(got.error, "");
  // The same block with the fillet picked fresh on the edge meant.
  KernelWorker reference(KernelWorkerOptions{});
  const Outcome fresh = outcome_of(testing::rebuild_in(reference, block_with_fillet(row.height, row.fillet_at_z)).body);
  ASSERT_EQ(fresh.error, "");
  EXPECT_NEAR(got.volume, fresh.volume, 1e-6 * fresh.volume);
  EXPECT_NEAR(got.cog_z, fresh.cog_z, 1e-6);
  EXPECT_NEAR(got.volume, 40 * 30 * row.height - (1 - std::numbers::pi / 4) * 9 * 40, 1e-6);
}

const std::string kAmbiguous = "the picked edge is ambiguous after an earlier change; pick it again";

INSTANTIATE_TEST_SUITE_P(
    Table, NamelessPick,
    ::testing::Values(
        // Within half a millimetre of the top edge: taken as it lies.
        Row{"top_edge_half_a_millimetre_up", 10.4, "", 10.4},
        // The edges at z 0 and z 20 both 10 away, then 10 and 20 away: neither is clearly the one meant.
        Row{"midway_between_bottom_and_top", 20, kAmbiguous, 0}, Row{"twice_as_near_the_bottom", 30, kAmbiguous, 0},
        // 10 from the bottom edge, 40 from the top one: the bottom one.
        Row{"four_times_as_near_the_bottom", 50, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
