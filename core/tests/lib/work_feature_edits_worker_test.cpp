// The edits of work_feature_rows.h through the real worker: a work plane, a work axis or a sketch's projected edge
// on a mirror's copy whose mirror plane moves, and a work plane on a top a slot cut in two, picked in the gap. The
// worker rebuilds the part before the edit, the pick is stored with the name and body key it reported, as the page
// stores it; the edited part then answers one bundle in that warm worker, in a worker that never saw the part and in
// the first worker after a restart, and its plane, axis or edge stands where the same pick placed fresh puts it; or,
// where another element came to stand under the pick's point, it fails as ambiguous.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "kernel_worker.h"
#include "work_feature_rows.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

using testing::member;
using work_rows::WorkRow;

// The feature "x" of a bundle's summary; null when it has none.
std::optional<Value> status_of_x(const std::string& bundle) {
  auto header = json::parse_value(testing::bundle_summary(bundle));
  EXPECT_TRUE(header.ok());
  if (!header.ok()) return std::nullopt;
  for (const Value& s : member(*header, "features")->items)
    if (member(s, "id")->s == "x") return s;
  return std::nullopt;
}

std::string error_of_x(const Value& x) {
  if (member(x, "ok")->b) return "";
  const Value* e = member(x, "error");
  return e ? e->s : "failed without a text";
}

// The numbers of x's first reference the pick decides; empty when it has none.
std::vector<double> decided(const Value& x) {
  const Value* refs = member(x, "refs");
  if (refs == nullptr || refs->items.empty() || refs->items.front().type != Value::Type::Array) return {};
  std::vector<double> n;
  for (const Value& v : refs->items.front().items) n.push_back(v.number());
  return work_rows::decided_by_the_pick(n);
}

// The pick x's rebuild reported, as the page stores it.
std::optional<work_rows::Stored> reported_pick(const Value& x) {
  const Value* picks = member(x, "picks");
  if (picks == nullptr || picks->items.size() != 1) return std::nullopt;
  const Value& k = picks->items.front();
  work_rows::Stored s;
  for (std::size_t i = 0; i < 3; ++i) s.p[i] = member(k, "p")->items.at(i).number();
  s.name = member(k, "name")->s;
  if (const Value* key = member(k, "bodyKey")) s.body_key = key->s;
  if (const Value* body = member(k, "body")) s.body = static_cast<int>(body->number());
  return s;
}

using WorkFeatureEditInTheWorker = testing::ThreeWorkers<WorkRow>;

TEST_P(WorkFeatureEditInTheWorker, StandsWhereAFreshPickPutsItInEveryWorker) {
  const WorkRow& r = GetParam();
  const Reply first = testing::rebuild_in(*open_, r.before(work_rows::src_json(r.el, r.p_before, r.d, nullptr)));
  ASSERT_EQ(first.kind, Reply::Kind::Bytes) << first.body;
  const auto before = status_of_x(first.body);
  ASSERT_TRUE(before) << "the part before the edit has no x";
  ASSERT_EQ(error_of_x(*before), "") << "the part before the edit";
  const auto stored = reported_pick(*before);
  ASSERT_TRUE(stored) << "the first rebuild reports the pick";
  EXPECT_FALSE(stored->name.empty());
  EXPECT_FALSE(stored->body_key.empty()) << "a pick names its body by its key";

  const std::string bundle =
      testing::alike_in_every_worker(*open_, *other_, r.after(work_rows::src_json(r.el, r.p_before, r.d, &*stored)));
  const Reply fresh_reply =
      testing::rebuild_in(*reference_, r.after(work_rows::src_json(r.el, r.p_after, r.d, nullptr)));
  ASSERT_EQ(fresh_reply.kind, Reply::Kind::Bytes) << fresh_reply.body;
  const auto fresh = status_of_x(fresh_reply.body);
  const auto got = status_of_x(bundle);
  ASSERT_TRUE(fresh && got);
  ASSERT_EQ(error_of_x(*fresh), "") << "the edited part picked fresh";
  EXPECT_EQ(error_of_x(*got), "") << "stored " << stored->name;
  const std::vector<double> want = decided(*fresh), have = decided(*got);
  ASSERT_FALSE(want.empty()) << "the fresh pick gives no plane or line";
  ASSERT_EQ(have.size(), want.size()) << "stored " << stored->name;
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(have[i], want[i], 1e-6) << "number " << i;
}

INSTANTIATE_TEST_SUITE_P(Rows, WorkFeatureEditInTheWorker, ::testing::ValuesIn(work_rows::work_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

using WorkFeatureOnAnotherElementInTheWorker = testing::ThreeWorkers<WorkRow>;

// Where another element came to stand where the picked one stood, the feature fails as ambiguous, alike in every
// worker.
TEST_P(WorkFeatureOnAnotherElementInTheWorker, FailsAsAmbiguousInEveryWorker) {
  const WorkRow& r = GetParam();
  const Reply first = testing::rebuild_in(*open_, r.before(work_rows::src_json(r.el, r.p_before, r.d, nullptr)));
  ASSERT_EQ(first.kind, Reply::Kind::Bytes) << first.body;
  const auto before = status_of_x(first.body);
  ASSERT_TRUE(before) << "the part before the edit has no x";
  const auto stored = reported_pick(*before);
  ASSERT_TRUE(stored) << "the first rebuild reports the pick";
  const std::string bundle =
      testing::alike_in_every_worker(*open_, *other_, r.after(work_rows::src_json(r.el, r.p_before, r.d, &*stored)));
  const auto got = status_of_x(bundle);
  ASSERT_TRUE(got);
  EXPECT_EQ(error_of_x(*got), work_rows::kAmbiguousEdge) << "stored " << stored->name;
}

INSTANTIATE_TEST_SUITE_P(Rows, WorkFeatureOnAnotherElementInTheWorker,
                         ::testing::ValuesIn(work_rows::ambiguous_work_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
