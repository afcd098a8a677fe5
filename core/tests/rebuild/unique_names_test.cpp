// Every name unique within its body: each fixture document of the repository rebuilt with the watch on names given
// twice, and each of its bodies searched for edges and vertices that share a name no split explains. Two elements
// of one name leave a pick on one of them free to land on the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/json/json_text.h"
#include "common/json/value.h"
#include "common/json/writer.h"
#include "kernel/naming/name_watch.h"
#include "model/document.h"
#include "occt/refs.h"
#include "rebuild/rebuild.h"
#include "unique_names.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = KORVEL_FIXTURES;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Doc {
  std::string name;
  std::string text;
};
void PrintTo(const Doc& d, std::ostream* os) { *os << d.name; }

// The ordinal-names cases name their STEP files "DATA/<file>", the folder they lie in.
std::string with_data_folder(std::string text, const fs::path& folder) {
  const std::string from = "DATA/", to = (folder / "").string();
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Every kernel document among the fixtures: the rebuild fixtures, the documents that read (not the ones made to
// fail), and each document of the name cases.
std::vector<Doc> fixture_documents() {
  std::vector<Doc> out;
  const auto add_folder = [&](const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".json" && e.path().filename().string().rfind("bad-", 0) != 0)
        out.push_back({folder.filename().string() + "/" + e.path().filename().string(), read_file(e.path())});
  };
  add_folder(kFixtures / "rebuild");
  add_folder(kFixtures / "documents");
  for (const auto& e : fs::directory_iterator(kFixtures / "ordinal-names")) {
    if (e.path().extension() != ".json") continue;
    auto v = json::parse_value(read_file(e.path()));
    if (!v.ok()) continue;
    for (const Pair& m : v->members)
      if (m.second.type == Value::Type::Object)
        out.push_back({"ordinal-names/" + e.path().stem().string() + "/" + m.first,
                       with_data_folder(json_text(m.second), kFixtures / "ordinal-names")});
  }
  for (const auto& e : fs::directory_iterator(kFixtures / "names-whole"))
    if (e.is_directory())
      for (const char* doc : {"before.json", "after.json", "ref.json"})
        out.push_back({"names-whole/" + e.path().filename().string() + "/" + doc, read_file(e.path() / doc)});
  std::sort(out.begin(), out.end(), [](const Doc& a, const Doc& b) { return a.name < b.name; });
  return out;
}

class UniqueNames : public ::testing::TestWithParam<Doc> {};

// The documents in which a face is told from another of its name only by its place (name_of::twin), and why no
// identity tells them apart.
const std::map<std::string, std::vector<std::string>> kTwins = {
    // Two bodies that each kept a face of one tool (a pocket's floor, the top of their common part) joined.
    {"rebuild/combine_cut_keep_tools.json", {"made twice: e3:end"}},
};

TEST_P(UniqueNames, NoTwoElementsOfABodyShareAName) {
  auto doc = document_from_json(GetParam().text);
  if (!doc.ok()) GTEST_SKIP() << "not a kernel document: " << doc.error();
  const auto twins = kTwins.find(GetParam().name);
  EXPECT_EQ(names_given_twice_in(*doc), twins == kTwins.end() ? std::vector<std::string>() : twins->second);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UniqueNames, ::testing::ValuesIn(fixture_documents()), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(UniqueNames, TheFixturesAreRead) { EXPECT_GE(fixture_documents().size(), 150u); }

}  // namespace
}  // namespace korvel
