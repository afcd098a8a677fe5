// Picks whose stored name and point came to disagree (fixtures/names-agree, one folder per part): a feature turned
// round without changing its shape, a split inserted before the pick, a name an older build gave two elements, a
// pipe's rim named by its place along the path. Through the real worker the part after the edit answers one bundle
// in a warm worker, in one that never saw it and after a restart; it builds on the element the user meant (the bodies
// and work features of the part picked fresh) or its picking feature fails loudly, and an older file whose point says
// which element it meant builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "edited_parts.h"
#include "kernel_worker.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

const fs::path kFolder = fs::path(KORVEL_FIXTURES_DIR) / "names-agree";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Case {
  std::string name;
  std::string what;
  std::string before, after, truth;  // before and truth may be empty: see the folder's README
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> read_cases() {
  std::vector<Case> out;
  for (const auto& entry : fs::directory_iterator(kFolder)) {
    if (!entry.is_directory()) continue;
    const fs::path& at = entry.path();
    Case c{at.filename().string(), read_file(at / "what.txt"), {}, read_file(at / "after.json"), {}};
    if (fs::exists(at / "before.json")) c.before = read_file(at / "before.json");
    if (fs::exists(at / "truth.json")) c.truth = read_file(at / "truth.json");
    EXPECT_FALSE(c.after.empty()) << at;
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  return out;
}

using testing::BuiltPart;
using testing::difference;
using testing::picking_features;
using testing::rebuilt;
using testing::summary_of;

// Centres of mass agree to 1e-4 mm.
constexpr double kCogWithin = 1e-4;

using NamesAgree = testing::ThreeWorkers<Case>;

TEST_P(NamesAgree, EditedPartBuildsOnTheMeantElementOrFailsLoudlyInEveryWorker) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.what);
  KernelWorker& open = *open_;
  if (!c.before.empty()) {
    const BuiltPart before = summary_of(rebuilt(open, c.before));
    for (const auto& [id, error] : before.failed) ADD_FAILURE() << "the part before the edit: " << id << ": " << error;
  }
  const std::string warm = rebuilt(open, c.after);
  const std::string cold = rebuilt(*other_, c.after);
  testing::restart(open);
  const std::string restarted = rebuilt(open, c.after);
  EXPECT_TRUE(warm == cold) << "a worker that never saw the part answers otherwise";
  EXPECT_TRUE(warm == restarted) << "the restarted worker answers otherwise";

  const BuiltPart got = summary_of(warm);
  const std::vector<std::string> picking = picking_features(c.after);
  const auto failed_loudly = [&] {
    EXPECT_FALSE(got.failed.empty()) << "built, where the element meant is gone";
    for (const auto& [id, error] : got.failed) {
      EXPECT_NE(std::find(picking.begin(), picking.end(), id), picking.end()) << id << " failed: " << error;
      EXPECT_FALSE(error.empty()) << id;
    }
  };
  if (c.truth.empty()) return failed_loudly();

  const BuiltPart truth = summary_of(rebuilt(*reference_, c.truth));
  // A file as an older version stored it, unedited: its points say which elements it meant, and it answers as the
  // part picked fresh does (where a feature of that fails for reasons of its own, with the same text).
  if (c.before.empty()) {
    EXPECT_EQ(got.failed, truth.failed) << "the part picked fresh answers otherwise";
    EXPECT_EQ(difference(got, truth, kCogWithin), "") << "built on another element";
    return;
  }
  ASSERT_TRUE(truth.failed.empty()) << "the part picked fresh: " << truth.failed.front().second;
  if (got.failed.empty()) {
    EXPECT_EQ(difference(got, truth, kCogWithin), "") << "built on another element";
    return;
  }
  failed_loudly();
}

INSTANTIATE_TEST_SUITE_P(Cases, NamesAgree, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(NamesAgree, EveryCaseFolderIsRead) { EXPECT_GE(read_cases().size(), 6u); }

}  // namespace
}  // namespace korvel
