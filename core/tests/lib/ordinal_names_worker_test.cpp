// Everyday edits that hand a stored name to another element (fixtures/ordinal-names, one file per edit; and
// fixtures/names-whole, one folder per edit: a name confirmed by its place alone, a name two elements carried, a
// body named by its place in the list): a part whose picks carry the names its first rebuild stored, the same part
// after the edit, and the edited part with its pick placed fresh on the element the user meant. Through the real worker
// the edited part, rebuilt in a warm worker that built the part before the edit, in a worker that never saw it and in
// the first worker after a restart, answers one bundle; its bodies are those of the fresh pick (volume, area and centre
// of mass), or the picking feature fails loudly. It never builds on another element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "common/json/json_text.h"
#include "common/json/writer.h"
#include "edited_parts.h"
#include "json.h"
#include "kernel_worker.h"
#include "worker_rebuild.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(KORVEL_FIXTURES_DIR) / "ordinal-names";
const fs::path kWholeNames = fs::path(KORVEL_FIXTURES_DIR) / "names-whole";

using testing::member;
using testing::with_hooks;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Case {
  std::string name;  // the file's name without ".json"
  std::string what;
  std::string named_before, after, fresh;  // the three documents as the page sends them
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A STEP file is named "DATA/<file>" in the cases: the folder the cases lie in.
std::string with_data_folder(std::string text) {
  const std::string from = "DATA/", to = (kCases / "").string();
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<Case> read_cases() {
  std::vector<Case> out;
  for (const auto& entry : fs::directory_iterator(kCases)) {
    if (entry.path().extension() != ".json") continue;
    auto v = json::parse_value(read_file(entry.path()));
    EXPECT_TRUE(v.ok()) << entry.path();
    if (!v.ok()) continue;
    Case c;
    c.name = entry.path().stem().string();
    c.what = member(*v, "what")->s;
    c.named_before = with_data_folder(json_text(*member(*v, "named_before")));
    c.after = with_data_folder(json_text(*member(*v, "after")));
    c.fresh = with_data_folder(json_text(*member(*v, "fresh")));
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  return out;
}

// The folders of names-whole: before.json (the part with its stored names), after.json, ref.json (picked fresh)
// and what.txt.
std::vector<Case> read_folder_cases() {
  std::vector<Case> out;
  for (const auto& entry : fs::directory_iterator(kWholeNames)) {
    if (!entry.is_directory()) continue;
    Case c;
    c.name = entry.path().filename().string();
    c.what = read_file(entry.path() / "what.txt");
    c.named_before = read_file(entry.path() / "before.json");
    c.after = read_file(entry.path() / "after.json");
    c.fresh = read_file(entry.path() / "ref.json");
    EXPECT_FALSE(c.named_before.empty() || c.after.empty() || c.fresh.empty()) << entry.path();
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

// Centres of mass agree to a millionth of a millimetre.
constexpr double kCogWithin = 1e-6;

using OrdinalNames = testing::ThreeWorkers<Case>;

TEST_P(OrdinalNames, EditedPartBuildsOnTheMeantElementOrFailsLoudlyInEveryWorker) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.what);
  KernelWorker& open = *open_;
  const BuiltPart before = summary_of(rebuilt(open, c.named_before));
  // Before the edit a picking feature builds, or fails aloud where its pick cannot be known (an older name two
  // elements carried, whose point lies on neither).
  const std::vector<std::string> picking = picking_features(c.after);
  for (const auto& [id, error] : before.failed) {
    EXPECT_NE(std::find(picking.begin(), picking.end(), id), picking.end()) << "the part before the edit: " << error;
    EXPECT_FALSE(error.empty()) << id;
  }

  const std::string warm = rebuilt(open, c.after);
  const std::string cold = rebuilt(*other_, c.after);
  testing::restart(open);
  const std::string restarted = rebuilt(open, c.after);
  EXPECT_TRUE(warm == cold) << "a worker that never saw the part answers otherwise";
  EXPECT_TRUE(warm == restarted) << "the restarted worker answers otherwise";

  const BuiltPart fresh = summary_of(rebuilt(*reference_, c.fresh));
  ASSERT_TRUE(fresh.failed.empty()) << "the edited part picked fresh: " << fresh.failed.front().second;

  const BuiltPart got = summary_of(warm);
  if (got.failed.empty()) {
    EXPECT_EQ(difference(got, fresh, kCogWithin), "") << "built on another element";
    return;
  }
  // A loud failure: of a picking feature alone, with a text that says what to do.
  for (const auto& [id, error] : got.failed) {
    EXPECT_NE(std::find(picking.begin(), picking.end(), id), picking.end()) << id << " failed: " << error;
    EXPECT_FALSE(error.empty()) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OrdinalNames, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(WholeNames, OrdinalNames, ::testing::ValuesIn(read_folder_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(OrdinalNames, EveryCaseFileIsRead) {
  EXPECT_GE(read_cases().size(), 16u);
  EXPECT_GE(read_folder_cases().size(), 4u);
}

}  // namespace
}  // namespace korvel
