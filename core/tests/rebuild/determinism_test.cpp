// The same document gives the same bundle byte for byte, rebuilt one after another or several at once:
// face and edge order in the mesh blobs is what picks and references count on. Each rebuild here starts
// from nothing (no kept states or meshes), so the engine itself is what is compared.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "kernel/occt.h"
#include "rebuild/rebuild.h"

namespace korvel {
namespace {

class SameBundleEveryRun : public ::testing::TestWithParam<const char*> {};

TEST_P(SameBundleEveryRun, SerialAndConcurrent) {
  const std::string text = read_fixture(GetParam());
  const int live_before = live_handles();
  // The command's own path (through its caches) gives what every rebuild from nothing gives.
  const std::string first = build_rebuild_bundle(text).value();
  std::set<std::string> serial;
  for (int i = 0; i < 20; ++i) serial.insert(build_rebuild_bundle(text, nullptr).value());
  EXPECT_EQ(serial.size(), 1u) << "20 rebuilds one after another gave " << serial.size() << " bundles";
  EXPECT_EQ(*serial.begin(), first);

  std::vector<std::string> concurrent(8);
  std::vector<std::thread> threads;
  for (auto& out : concurrent)
    threads.emplace_back([&out, &text] { out = build_rebuild_bundle(text, nullptr).value(); });
  for (auto& t : threads) t.join();
  const std::set<std::string> distinct(concurrent.begin(), concurrent.end());
  EXPECT_EQ(distinct.size(), 1u) << "8 rebuilds at once gave " << distinct.size() << " bundles";
  EXPECT_EQ(*distinct.begin(), first);
  EXPECT_EQ(live_handles(), live_before);
}

// The plate with two holes and a 3 degree taper gave 7 or 8 different bundles in ten rebuilds.
INSTANTIATE_TEST_SUITE_P(Documents, SameBundleEveryRun,
                         ::testing::Values("taper_keeps_two_holes.json", "taper_keeps_the_hole.json",
                                           "cut_flips_into_material.json", "loft_ruled_four_sections.json",
                                           "revolve_full.json", "two_boxes_then_join_bridge.json"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace korvel
