// Picks on the point of a round edge where the seam of the face it bounds crosses it: the display draws no seam, so
// the point is a point of the round edge like any other. Through the real worker a chamfer or a fillet picked there
// builds as one picked a quarter turn away on the same edge, alike in a warm worker, one that never saw the part and
// after a restart, and the name it reports is the edge's, which the next rebuild finds again there.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/json/writer.h"
#include "edited_parts.h"
#include "json.h"
#include "kernel_worker.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

using testing::member;

using testing::num;
using testing::vec;

std::string lines_of(const std::vector<std::pair<double, double>>& q) {
  std::string geom, loop;
  for (std::size_t i = 0; i < q.size(); ++i) {
    const auto [ax, ay] = q[i];
    const auto [bx, by] = q[(i + 1) % q.size()];
    const std::string line =
        R"("k":"line","a":[)" + num(ax) + "," + num(ay) + R"(],"b":[)" + num(bx) + "," + num(by) + "]";
    geom += R"({"id":"q)" + std::to_string(i) + "\"," + line + "},";
    loop += std::string(i ? "," : "") + "{" + line + "}";
  }
  return R"("geom":[)" + geom +
         R"({"id":"ax","k":"line","a":[0,0],"b":[0,10],"construction":true}],"regions":[{"loops":[[)" + loop + "]]}]";
}

// A ring [5, 20] x [0, 10] on the plane y = 0 turned a whole turn about the z axis: the seams of its round faces lie in
// that plane, on the side x > 0.
std::string ring(const std::string& x) {
  return R"({"features":[{"id":"rs","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,-1,0]},)" +
         lines_of({{5, 0}, {20, 0}, {20, 10}, {5, 10}}) +
         R"(},{"id":"rv","type":"revolve","sketch":"rs","regions":[0],"axis":"ax","angle":360},)" + x + "]}";
}

// A plate 40 x 30 x 10 with a round hole of radius 5 at (20, 15) cut through it: the hole wall's seam runs up at
// (25, 15).
std::string drilled(const std::string& x) {
  return R"({"features":[{"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)" +
         lines_of({{0, 0}, {40, 0}, {40, 30}, {0, 30}}) +
         R"(},{"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
         R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("geom":[{"id":"k","k":"circle","c":[20,15],"r":5}],"regions":[{"loops":[[{"k":"circle","c":[20,15],"r":5}]]}]},)"
         R"({"id":"e2","type":"extrude","sketch":"s2","distance":10,"operation":"cut","through":true,"reverse":true},)" +
         x + "]}";
}

std::string dress(const char* type, const std::string& p, const std::string& d, const std::string& name = "") {
  const std::string size = std::string(type) == "fillet" ? R"("radius":1)" : R"("distance":1)";
  std::string pick = R"({"body":0,"p":)" + p + R"(,"d":)" + d;
  if (!name.empty()) pick += R"(,"name":)" + json_quote(name);
  return R"({"id":"x","type":")" + std::string(type) + R"(","edges":[)" + pick + "}]," + size + "}";
}

struct Row {
  const char* name;
  std::string (*part)(const std::string&);
  const char* type;
  std::string seam, away, d;  // the seam's point on the edge, a point a quarter turn away, the way the page stores it
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// The page's click lands a hair off the rim, along the seam: the seam is then the nearest edge.
constexpr double kHair = 1e-9;

const Row kRows[] = {
    {"chamfer_on_a_revolved_rim_at_its_seam", ring, "chamfer", vec(20, 0, 10 - kHair), vec(0, 20, 10), vec(0, 0, 1)},
    {"fillet_on_a_revolved_inner_rim_at_its_seam", ring, "fillet", vec(5, 0, 10 - kHair), vec(0, -5, 10), vec(0, 0, 1)},
    {"chamfer_on_a_revolved_rim_at_its_seam_picked_along_it", ring, "chamfer", vec(20, 0, kHair), vec(-20, 0, 0),
     vec(0, 1, 0)},
    {"chamfer_on_a_revolved_rim_exactly_at_its_seam", ring, "chamfer", vec(20, 0, 10), vec(0, 20, 10), vec(0, 0, 1)},
    {"chamfer_on_a_hole_rim_at_its_seam", drilled, "chamfer", vec(25, 15, 10 - kHair), vec(20, 20, 10), vec(0, 0, 1)},
};

struct Answer {
  std::vector<std::string> failed;
  std::vector<double> volumes, areas;
  std::string name;  // the name x's pick reports
};

Answer answer_of(const std::string& bundle) {
  Answer out;
  auto header = json::parse_value(testing::bundle_summary(bundle));
  EXPECT_TRUE(header.ok());
  if (!header.ok()) return out;
  for (const Value& s : member(*header, "features")->items) {
    if (!member(s, "ok")->b) out.failed.push_back(member(s, "id")->s + ": " + member(s, "error")->s);
    if (member(s, "id")->s == "x")
      if (const Value* picks = member(s, "picks"); picks != nullptr && !picks->items.empty())
        out.name = member(picks->items.front(), "name")->s;
  }
  for (const Value& b : member(*header, "bodies")->items) {
    out.volumes.push_back(member(b, "volume")->number());
    out.areas.push_back(member(b, "area")->number());
  }
  return out;
}

void expect_same_bodies(const Answer& got, const Answer& want) {
  ASSERT_EQ(got.volumes.size(), want.volumes.size());
  for (std::size_t i = 0; i < want.volumes.size(); ++i) {
    EXPECT_NEAR(got.volumes[i], want.volumes[i], 1e-6 * want.volumes[i]) << "volume of body " << i;
    EXPECT_NEAR(got.areas[i], want.areas[i], 1e-6 * want.areas[i]) << "area of body " << i;
  }
}

using SeamPicks = testing::ThreeWorkers<Row>;

TEST_P(SeamPicks, APickOnTheSeamsPointTakesTheRoundEdge) {
  const Row& r = GetParam();
  const std::string at_seam = r.part(dress(r.type, r.seam, r.d));
  const Answer got = answer_of(testing::alike_in_every_worker(*open_, *other_, at_seam));
  const Answer away = answer_of(testing::rebuild_in(*reference_, r.part(dress(r.type, r.away, r.d))).body);
  ASSERT_TRUE(away.failed.empty()) << away.failed.front();
  EXPECT_TRUE(got.failed.empty()) << got.failed.front();
  expect_same_bodies(got, away);
  EXPECT_EQ(got.name, away.name) << "the seam's point names the round edge";
  // Stored with that name, as the page stores it, the pick finds its edge at the seam's point again.
  const Answer again = answer_of(testing::rebuild_in(*other_, r.part(dress(r.type, r.seam, r.d, got.name))).body);
  EXPECT_TRUE(again.failed.empty()) << again.failed.front();
  expect_same_bodies(again, away);
}

INSTANTIATE_TEST_SUITE_P(Rows, SeamPicks, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
