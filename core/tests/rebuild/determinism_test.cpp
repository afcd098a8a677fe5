// The same document gives the same bundle byte for byte, rebuilt one after another or several at once:
// face and edge order in the mesh blobs is what picks and references count on. Each rebuild here starts
// from nothing (no kept states or meshes), so the engine itself is what is compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

// Every shared fixture, rebuilt eight times from nothing, gives one bundle (a body-mode Thicken gave
// eight: its volume differed in the sixteenth digit and its mesh in size).
std::vector<std::string> kernel_document_fixtures() {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  const fs::path root(KORVEL_FIXTURES);
  for (const char* folder : {"rebuild", "documents", "documents/frontend"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".json" || name.rfind("bad-", 0) == 0) continue;
      out.push_back((fs::path(folder) / name).string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

class SameBundleForEveryFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(SameBundleForEveryFixture, EightRebuildsFromNothing) {
  std::ifstream in(std::string(KORVEL_FIXTURES) + "/" + GetParam(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The documents that hold every kind at once take minutes each on a busy machine of two cores: three
  // rebuilds of those (a fault such as the Thicken's gave a new bundle every time).
  const bool every_kind =
      GetParam().find("every-kind") != std::string::npos || GetParam().find("default-drafts") != std::string::npos;
  std::set<std::string> bundles;
  for (int i = 0; i < (every_kind ? 3 : 8); ++i) {
    auto bundle = build_rebuild_bundle(text.str(), nullptr);
    bundles.insert(bundle ? *bundle : "error: " + bundle.error());
  }
  EXPECT_EQ(bundles.size(), 1u) << "the rebuilds gave " << bundles.size() << " bundles";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SameBundleForEveryFixture, ::testing::ValuesIn(kernel_document_fixtures()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.rfind('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace korvel
