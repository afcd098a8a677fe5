// Body keys across one feature: carried by handle, inherited by position, new from the feature id.
#include <gtest/gtest.h>

#include "rebuild/body_keys.h"

namespace korvel {
namespace {

// Checks how the keys of bodies pass through one feature. Each case gives the handles and keys
// before the feature and the handles after it, and compares the keys that update_body_keys
// answers. Old keys pair with old handles, and expected keys with new handles, by place in the
// list. A second test feeds each answer into the next call, so that a whole history is followed.
struct KeyCase {
  const char* name;
  const char* feature;
  std::vector<int32_t> old_handles;
  std::vector<std::string> old_keys;
  std::vector<int32_t> new_handles;
  std::vector<std::string> expected;
};

class BodyKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BodyKeys, FollowTheHistory) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(update_body_keys(c.feature, c.old_handles, c.old_keys, c.new_handles), c.expected);
}

// A handle found again keeps its key wherever it moves. An unknown handle takes the key of its
// place, unless a surviving body carries that key: from {1, 2} to {2, 7}, b goes with 2, so 7 is
// named f.
INSTANTIATE_TEST_SUITE_P(
    Table, BodyKeys,
    ::testing::Values(
        KeyCase{"FirstBodyTakesTheId", "e1", {}, {}, {1}, {"e1"}},
        KeyCase{"JoinInPlaceKeepsKey", "j1", {1}, {"e1"}, {2}, {"e1"}},
        KeyCase{"TwoNewBodiesBesideAnOldOne", "f", {1}, {"a"}, {1, 2, 3}, {"a", "f", "f#2"}},
        KeyCase{"PatternAddsThree", "p1", {1}, {"a"}, {1, 2, 3, 4}, {"a", "p1", "p1#2", "p1#3"}},
        KeyCase{"RemovingFirstOfThreeShiftsOthersWithKeys", "x", {1, 2, 3}, {"a", "b", "c"}, {2, 3}, {"b", "c"}},
        KeyCase{"RemovedAndReplacedTakesPositionKey", "x", {1, 2}, {"a", "b"}, {5}, {"a"}},
        KeyCase{"BareIdInUseStartsAtHash2", "x", {1}, {"x"}, {1, 2}, {"x", "x#2"}},
        KeyCase{"TwoNewWhileIdHeld", "e1", {1}, {"e1"}, {1, 2, 3}, {"e1", "e1#2", "e1#3"}},
        KeyCase{"SkipsEveryKeyInUse", "s", {1, 2}, {"s", "s#2"}, {1, 2, 3, 4}, {"s", "s#2", "s#3", "s#4"}},
        KeyCase{"FilletOnFirstOfTwo", "f1", {1, 2}, {"a", "b"}, {3, 2}, {"a", "b"}},
        KeyCase{"SplitKeepingBothSides", "sp", {1}, {"a"}, {5, 6}, {"a", "sp"}},
        KeyCase{"CombineRemovesToolCarriedKeyWins", "c1", {1, 2, 3}, {"a", "b", "c"}, {4, 3}, {"a", "c"}},
        KeyCase{"MovedBodyKeepsOwnKey", "x", {1, 2, 3}, {"a", "b", "c"}, {1, 3}, {"a", "c"}},
        KeyCase{"ClaimedPositionGivesNewKey", "f", {1, 2}, {"a", "b"}, {2, 7}, {"b", "f"}},
        KeyCase{"AllBodiesRemoved", "x", {1, 2}, {"a", "b"}, {}, {}},
        KeyCase{"UnchangedBodies", "w", {1, 2}, {"a", "b"}, {1, 2}, {"a", "b"}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(BodyKeys, SameHistoryGivesSameKeys) {
  std::vector<std::string> keys;
  std::vector<int32_t> handles;
  // Two runs with different handle values but the same history must agree.
  std::vector<std::vector<std::string>> runs;
  for (int32_t base : {10, 500}) {
    keys = update_body_keys("e1", {}, {}, {base});
    keys = update_body_keys("e2", {base}, keys, {base, base + 1});
    // The new handle stands first, where e1 was, and inherits e1; the second body carries e2 by
    // its handle.
    keys = update_body_keys("fil", {base, base + 1}, keys, {base + 2, base + 1});
    // Places 2 and 3 lie past the end of the old list, so the two new bodies have nothing to
    // inherit.
    keys = update_body_keys("pat", {base + 2, base + 1}, keys, {base + 2, base + 1, base + 3, base + 4});
    runs.push_back(keys);
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"e1", "e2", "pat", "pat#2"}));
}

}  // namespace
}  // namespace korvel
