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
#include "outcome.h"
#include "plate_doc.h"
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

// The documents in which a face is told from another of its name only by its place (name_of::twin), after the feature
// that gave it twice, and why no identity tells them apart. None now: two bodies that each kept a piece of one tool's
// face (combine_cut_keep_tools.json's pocket floors) joined hold the pieces of one element, told apart by the body's
// names.
const std::map<std::string, std::vector<std::string>> kTwins = {};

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

// A plate split in two and its halves joined again: each half carries a piece of the top, the bottom and the sides
// the plane crossed, and joined they are the pieces of one face each, no face a second source gave that name.
TEST(UniqueNames, HalvesOfASplitBodyJoinedAgainGiveNoNameTwice) {
  auto doc = document_from_json(
      features_doc({plate_features(40, 30, 10),
                    R"({"id":"sp","type":"split","body":0,"origin":[20,0,0],"normal":[1,0,0],"keep":"both"})",
                    R"({"id":"xj","type":"combine","base":0,"tools":[1],"operation":"join"})"}));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(names_given_twice_in(*doc), std::vector<std::string>());
  const RebuildOutput out = rebuild_document(*doc, 0);
  ASSERT_EQ(error_of(out, "xj"), "");
  ASSERT_EQ(out.bodies.size(), 1u);
  const auto faces = names_of_faces(out.bodies[0]);
  ASSERT_TRUE(faces.ok()) << faces.error();
  for (const std::string& name : *faces) EXPECT_EQ(name.find('~'), std::string::npos) << name << " is told by a place";
}

// A sheet filled in a rectangle of four named lines, with a bar [15, 25] across it cut out: its front and back edges
// are each cut in two pieces of one sheet, each piece of the line's name. Both pieces carrying it would leave a pick
// on one free to land on the other.
std::string sheet_cut_across(double bar_from, double bar_to) {
  const std::string flat = R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]})";
  const std::string below = R"({"origin":[0,0,-5],"xDir":[1,0,0],"normal":[0,0,1]})";
  const auto line = [](const std::string& id, double ax, double ay, double bx, double by) {
    return R"({"id":")" + id + R"(","k":"line","a":[)" + num_text(ax) + "," + num_text(ay) + "],\"b\":[" +
           num_text(bx) + "," + num_text(by) + "]}";
  };
  const auto loop = [](double x0, double y0, double x1, double y1) {
    const auto seg = [](double ax, double ay, double bx, double by) {
      return R"({"k":"line","a":[)" + num_text(ax) + "," + num_text(ay) + R"(],"b":[)" + num_text(bx) + "," +
             num_text(by) + "]}";
    };
    return R"({"loops":[[)" + seg(x0, y0, x1, y0) + "," + seg(x1, y0, x1, y1) + "," + seg(x1, y1, x0, y1) + "," +
           seg(x0, y1, x0, y0) + "]]}";
  };
  return features_doc({R"({"id":"a","type":"sketch","plane":)" + flat + R"(,"geom":[)" + line("front", 0, 0, 40, 0) +
                           "," + line("right", 40, 0, 40, 30) + "," + line("back", 40, 30, 0, 30) + "," +
                           line("left", 0, 30, 0, 0) + R"(],"regions":[)" + loop(0, 0, 40, 30) + "]}",
                       R"({"id":"p1","type":"patch","sketch":"a"})",
                       R"({"id":"b","type":"sketch","plane":)" + below + R"(,"geom":[],"regions":[)" +
                           loop(bar_from, -10, bar_to, 40) + "]}",
                       R"({"id":"t","type":"extrude","sketch":"b","distance":10,"operation":"new"})",
                       R"({"id":"x","type":"combine","base":0,"tools":[1],"operation":"cut"})"});
}

TEST(UniqueNames, AProfileEdgeCutInTwoIsNamedOnNeitherPieceAlone) {
  const RebuildOutput out = rebuild_text(sheet_cut_across(15, 25));
  ASSERT_EQ(error_of(out, "x"), "");
  ASSERT_EQ(out.bodies.size(), 1u);
  const ShapeHandle& sheet = out.bodies[0];
  EXPECT_EQ(names_given_twice(sheet).value_or(std::vector<std::string>{"none"}), std::vector<std::string>());
  // Each piece carries the line's name told apart by the side it meets at its far end; the side lines keep theirs.
  const auto name_at = [&](double x, double y) { return element_name_at(sheet, SnapKind::Edge, {x, y, 0}); };
  const std::optional<std::string> left = name_at(5, 0), right = name_at(35, 0), back = name_at(35, 30);
  ASSERT_TRUE(left && right && back);
  EXPECT_NE(*left, *right);
  EXPECT_NE(*right, *back);
  for (const std::string& piece : {*left, *right, *back})
    EXPECT_NE(piece.find('['), std::string::npos) << piece << " names a piece as if it were the whole line";
  EXPECT_EQ(name_at(40, 15), name_at(40, 20)) << "the right side is one edge, with one name";
  EXPECT_EQ(name_at(40, 15)->find('['), std::string::npos) << *name_at(40, 15);
  // An older build stored the line's name on both: it finds both pieces, and the one meant by its point.
  const std::string whole = left->substr(0, left->find('['));
  const auto both = find_named(sheet, SnapKind::Edge, whole, {35, 0, 0}, NameMatch::pieces);
  ASSERT_TRUE(both.ok()) << both.error();
  EXPECT_EQ(both->count, 2);
  ASSERT_TRUE(both->meant);
  EXPECT_NEAR(both->meant->point[0], 35, 5);
  EXPECT_EQ(find_named(sheet, SnapKind::Edge, whole, {35, 0, 0})->count, 0) << "the whole line's name is on no piece";
}

// Two pieces that meet the same named elements at their ends: nothing tells them apart, so neither carries a name,
// and a pick on either keeps its point alone.
TEST(UniqueNames, PiecesOfAProfileEdgeNothingTellsApartCarryNoName) {
  // Two bars cut out: the front line's middle piece touches only the two cuts' edges, which carry no names of their
  // own; the outer pieces are told apart by the sides they reach.
  std::string doc = sheet_cut_across(10, 15);
  const std::string second = R"(,{"id":"b2","type":"sketch","plane":{"origin":[0,0,-5],"xDir":[1,0,0],)"
                             R"("normal":[0,0,1]},"geom":[],"regions":[{"loops":[[{"k":"line","a":[25,-10],)"
                             R"("b":[30,-10]},{"k":"line","a":[30,-10],"b":[30,40]},{"k":"line","a":[30,40],)"
                             R"("b":[25,40]},{"k":"line","a":[25,40],"b":[25,-10]}]]}]},)"
                             R"({"id":"t2","type":"extrude","sketch":"b2","distance":10,"operation":"new"},)"
                             R"({"id":"y","type":"combine","base":0,"tools":[1],"operation":"cut"})";
  doc.insert(doc.size() - 2, second);
  const RebuildOutput out = rebuild_text(doc);
  ASSERT_EQ(error_of(out, "y"), "");
  ASSERT_EQ(out.bodies.size(), 1u);
  const ShapeHandle& sheet = out.bodies[0];
  EXPECT_EQ(names_given_twice(sheet).value_or(std::vector<std::string>{"none"}), std::vector<std::string>());
  const auto name_at = [&](double x, double y) { return element_name_at(sheet, SnapKind::Edge, {x, y, 0}); };
  EXPECT_EQ(name_at(20, 0).value_or("none"), "");
  EXPECT_NE(name_at(5, 0).value_or(""), "");
  EXPECT_NE(name_at(35, 0).value_or(""), "");
  EXPECT_NE(name_at(5, 0), name_at(35, 0));
}

}  // namespace
}  // namespace korvel
