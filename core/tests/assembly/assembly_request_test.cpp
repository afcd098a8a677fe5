// The assembly request command: its rejections, the STEP assembly read back, interference of placed
// instances, projection of all placed bodies, placements it refuses, and handle release.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "assembly_request.h"
#include "block_documents.h"
#include "common/json/json_text.h"
#include "common/json/value.h"
#include "drawing/projection.h"
#include "kernel_test.h"
#include "projected_lines.h"
#include "step_reader.h"
#include "tasks.h"
#include "temp_dir.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::Block;
using testing::document;
using testing::KernelTest;
using testing::num;
using testing::TempDir;

using M = std::array<double, 12>;
// Twelve numbers row by row, three rows of four: the first three of a row are the linear part, the
// fourth is the move along that row's axis. `moved(5, 0, 0)` therefore puts the 5 at index 3.
constexpr M kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

M moved(double x, double y, double z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}; }

// A JSON string holding the text.
std::string quoted(const std::string& text) {
  // Only quotes and backslashes are escaped, so the text must hold no control characters. That is
  // enough for names, paths and block documents, whose own quotes must be escaped because a
  // document travels as a string inside the body.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A part with an empty block list is still a part: it takes up an index, but gives the command no
// bodies.
struct PartSpec {
  std::vector<Block> blocks;
  std::string extra;  // further keys of the part record, each with a leading comma
};

struct InstSpec {
  // Index into the request's parts, from 0. It may lie past the end: the tests use such stray
  // instances to check that the command leaves them out.
  int part;
  std::string name;
  M m;
};

// `extra` lands after the closing bracket of `insts`, at the top level of the body, so it must
// start with a comma and hold whole keys such as `path`, `name` or `views`.
std::string request(const std::vector<PartSpec>& parts, const std::vector<InstSpec>& insts,
                    const std::string& extra = "") {
  std::string body = R"({"parts":[)";
  for (std::size_t i = 0; i < parts.size(); ++i)
    body += (i ? "," : "") + std::string(R"({"doc":)") + quoted(document(parts[i].blocks)) + parts[i].extra + "}";
  body += R"(],"insts":[)";
  for (std::size_t i = 0; i < insts.size(); ++i) {
    std::string m;
    // An empty `m` marks the first number, which takes no comma before it.
    for (double v : insts[i].m) m += (m.empty() ? "" : ",") + num(v);
    body += (i ? "," : "") + std::string(R"({"part":)") + std::to_string(insts[i].part) + R"(,"name":)" +
            quoted(insts[i].name) + R"(,"m":[)" + m + "]}";
  }
  return body + "]" + extra + "}";
}

// The numbers run x0, y0, x1, y1, z0, z1, then the holes. The cube's volume is 1000 and the bar's
// 2000; the far cube starts at x = 100, clear of both. The interference volumes below rest on
// these sizes.
const Block kCube{0, 0, 10, 10, 0, 10, {}};
const Block kBar{0, 0, 20, 10, 0, 10, {}};
const Block kFar{100, 0, 110, 10, 0, 10, {}};

class AssemblyRequest : public KernelTest {};

void expect_color(const testing::LabelInfo& l, std::array<double, 3> want) {
  // The assertion leaves only this helper, not the calling test, and keeps the next line from
  // reading an absent colour.
  ASSERT_TRUE(l.color.has_value()) << l.name;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR((*l.color)[k], want[k], 1e-6) << l.name;
}

// ---- rejections and the texts of whole-request failures ----

struct TextCase {
  const char* label;
  // Passed to the command as it stands, so a case can also try a kind that does not exist.
  const char* kind;
  std::string body;
  std::string expected;  // the whole text, or its start when it ends with "…"
};

// An answer and an error are compared in the same way, which lets one table hold both. A case
// therefore fixes the text alone, not whether it came as a success or a failure.
void expect_text(const Result<std::string>& r, const std::string& expected, const char* label) {
  const std::string text = r.ok() ? *r : r.error();
  if (expected.ends_with("…")) {
    // The ellipsis takes several bytes in UTF-8, so its own size is cut off rather than one
    // character.
    const std::string start = expected.substr(0, expected.size() - std::string("…").size());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind(start, 0), 0u) << label << ": " << text;
  } else {
    EXPECT_EQ(text, expected) << label;
  }
}

TEST_F(AssemblyRequest, AnswersAndRejectionTexts) {
  // The third row is all zero, so every z falls onto one plane and the determinant is 0.
  const M singular{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  // The 0.5 makes x depend on y: the first two columns, (1, 0, 0) and (0.5, 1, 0), are no longer
  // at right angles.
  const M sheared{1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // The columns are unit length and at right angles, but the determinant is -1, so only a check of
  // the sign can refuse it.
  const M mirrored{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // A quarter turn about z with every column of length 2, determinant 8. Interference takes it,
  // export does not.
  const M scaled{0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0};
  // The first case pairs a broken body with an unknown kind and expects the body's error, which
  // fixes the order of the two checks. In placement errors a named instance is quoted, while an
  // unnamed one is given by its position from 1: the second of two reads "instance 2". An instance
  // whose part does not exist is dropped before its matrix is judged.
  const std::vector<TextCase> cases{
      {"malformed body before an unknown kind", "nonsense", "{", "bad assembly request: …"},
      {"missing insts", "export", R"({"parts":[]})", "bad assembly request: missing field `insts` at line 1 column…"},
      {"m of 11 numbers", "interference", R"({"parts":[],"insts":[{"part":0,"m":[1,2,3,4,5,6,7,8,9,10,11]}]})",
       "bad assembly request: invalid length 11, expected an array of length 12…"},
      {"kind compared exactly", "Export", R"({"parts":[],"insts":[]})", "unknown assembly request Export"},
      {"document that is not one", "interference", R"({"parts":[{"doc":"[1"}],"insts":[]})", "document error: …"},
      {"export without bodies", "export", request({{{}, ""}}, {{0, "A", kIdentity}}), "nothing to export"},
      {"export without instances", "export", request({{{kCube}, ""}}, {}, R"(,"path":"/tmp/x.step")"),
       "nothing to export"},
      {"projection without placed bodies", "project", request({{{kCube}, ""}}, {{3, "stray", kIdentity}}),
       "the assembly has no bodies"},
      {"projection without views", "project", request({{{kCube}, ""}}, {{0, "A", kIdentity}}), "[]"},
      {"interference of one instance", "interference", request({{{kCube}, ""}}, {{0, "A", kIdentity}}), "[]"},
      {"interference of parts without solids", "interference",
       request({{{}, ""}}, {{0, "A", kIdentity}, {0, "B", kIdentity}}), "[]"},
      {"singular placement", "interference", request({{{kCube}, ""}}, {{0, "A", singular}}),
       R"(the placement of instance "A" is singular)"},
      {"sheared placement", "project", request({{{kCube}, ""}}, {{0, "", kIdentity}, {0, "", sheared}}),
       "the placement of instance 2 is not a rotation with a uniform scale"},
      {"mirroring placement", "export", request({{{kCube}, ""}}, {{0, "M", mirrored}}),
       R"(the placement of instance "M" mirrors the part)"},
      {"a turn with a uniform scale is fine", "interference", request({{{kCube}, ""}}, {{0, "S", scaled}}), "[]"},
      {"but not in a STEP assembly", "export", request({{{kCube}, ""}}, {{0, "S", scaled}}),
       R"(the placement of instance "S" scales the part, which a STEP assembly cannot hold)"},
      {"a bad placement of an instance without a part is not looked at", "interference",
       request({{{kCube}, ""}}, {{1, "stray", singular}}), "[]"},
      // It read "could not write /nonexistent-korvel/rig.step: No such file or directory" before.
      {"export into a missing folder", "export",
       request({{{kCube}, ""}}, {{0, "A", kIdentity}}, R"(,"path":"/nonexistent-korvel/rig.step")"),
       "could not write the STEP file: /nonexistent-korvel/rig.step: No such file or directory (os error 2)"},
  };
  for (const TextCase& c : cases) expect_text(assembly_request_task(c.kind, c.body), c.expected, c.label);
}

// The function returns the end of a sentence, such as "is singular", which the command puts after
// the instance's name. No value means the placement is accepted.
TEST(PlacementProblem, AcceptsTurnsAndUniformScalesOnly) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  // A turn of 0.3 radians about z with a move, then the same turn with each column scaled by 3:
  // neither the move nor an equal scale counts as a problem.
  EXPECT_FALSE(placement_problem({c, -s, 0, 5, s, c, 0, -7, 0, 0, 1, 2}).has_value());
  EXPECT_FALSE(placement_problem({3 * c, -3 * s, 0, 0, 3 * s, 3 * c, 0, 0, 0, 0, 3, 0}).has_value());
  // The columns are still at right angles, but their lengths are 2, 1 and 1, so this fails on the
  // unequal scale alone.
  EXPECT_EQ(placement_problem({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), "is not a rotation with a uniform scale");
  EXPECT_EQ(placement_problem({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "is singular");
  // The linear part is the identity and only the move is NaN. NaN compares false with any limit,
  // so it needs a check of its own ahead of the distance limit.
  EXPECT_EQ(placement_problem({1, 0, 0, std::nan(""), 0, 1, 0, 0, 0, 0, 1, 0}), "is not finite");
  // Past the model's reach the instance's booleans and projections would never finish.
  EXPECT_EQ(placement_problem({1, 0, 0, 0, 0, 1, 0, -1e300, 0, 0, 1, 0}),
            "moves the part more than 1e12 mm from the origin");
  // A uniform scale, so its shape is acceptable; it is refused for its size alone, 1e13 against
  // the limit of 1e12.
  EXPECT_EQ(placement_problem({1e13, 0, 0, 0, 0, 1e13, 0, 0, 0, 0, 1e13, 0}), "scales the part more than 1e12 times");
}

// ---- export ----

TEST_F(AssemblyRequest, ExportReadsBackAsAStepAssemblyWithNamesColoursAndPlacements) {
  TempDir dir;
  const std::string path = dir.file("rig.step");
  // The first part has a name, one body and one colour. The second has no name, two bodies but
  // only one body name, and a null before its colour, so the defaults and the matching of colours
  // by body index both come into play.
  const std::vector<PartSpec> parts{
      {{kBar}, R"(,"name":"Bracket","names":["Plate"],"colors":[[1,0,0]])"},
      {{kCube, kFar}, R"(,"names":["Lug"],"colors":[null,[0,0,1]])"},
  };
  // Maps (x, y, z) to (15 - y, x, z): a quarter turn about z, then 15 along x.
  const M turned{0, -1, 0, 15, 1, 0, 0, 0, 0, 0, 1, 0};
  // Two instances share part 0, so the file must hold two parts but three components. Index 5
  // names no part.
  const std::vector<InstSpec> insts{
      {0, "Bracket:1", kIdentity}, {1, "Part:1", moved(0, 50, 0)}, {0, "Bracket:2", turned}, {5, "Stray", kIdentity}};
  auto r = assembly_request_task("export", request(parts, insts, R"(,"name":"Rig","path":)" + quoted(path)));
  ASSERT_TRUE(r.ok()) << r.error();
  // The answer carries no data: the result of an export is the file itself.
  EXPECT_EQ(*r, "{}");

  auto tree = testing::read_exchange_tree(path);
  ASSERT_TRUE(tree.read);
  ASSERT_EQ(tree.roots.size(), 1u);
  EXPECT_EQ(tree.roots[0].name, "Rig");
  EXPECT_EQ(tree.parts, 2);
  ASSERT_EQ(tree.components.size(), 3u) << "the stray instance is left out";
  // Components are looked up by position, so this also fixes that they keep the order of the
  // request.
  EXPECT_EQ(tree.components[0].name, "Bracket:1");
  EXPECT_EQ(tree.components[0].part, "Bracket");
  ASSERT_EQ(tree.part_labels.size(), 2u);
  EXPECT_EQ(tree.part_labels[0].name, "Bracket");
  // The part with a single body carries the colour on its own label. Only the part with two bodies
  // has labels below it, which is why two are expected further down.
  expect_color(tree.part_labels[0], {1, 0, 0});
  EXPECT_EQ(tree.components[1].part, "Part") << "an empty part name";
  EXPECT_NEAR(tree.components[1].placement.TranslationPart().Y(), 50, 1e-9);
  const gp_Trsf& t = tree.components[2].placement;
  // By the rows of the matrix, (20, 0, 0) goes to (15, 20, 0). If rows and columns were swapped, y
  // would come out as -20.
  const gp_Pnt p = gp_Pnt(20, 0, 0).Transformed(t);
  EXPECT_NEAR(p.X(), 15, 1e-9);
  EXPECT_NEAR(p.Y(), 20, 1e-9) << "the rows of m are the rows of the rotation";
  // the two bodies of the unnamed part: the given name, then the default one; colours by body index
  std::map<std::string, testing::LabelInfo> subs;
  // Keyed by name, so the order of the labels does not matter; two labels of the same name would
  // merge and fail the count below.
  for (const auto& sub : tree.subs) subs[sub.name] = sub;
  ASSERT_EQ(subs.size(), 2u);
  // Checked before the lookups, because `operator[]` would quietly add an empty entry for a
  // missing name.
  ASSERT_TRUE(subs.count("Lug") && subs.count("Body2"));
  // A null colour leaves the body without any colour instead of giving it a default one.
  EXPECT_FALSE(subs["Lug"].color.has_value());
  expect_color(subs["Body2"], {0, 0, 1});

  // What any STEP reader sees: the products by name and one usage per placed instance.
  const std::string text = testing::file_text(path);
  for (const char* product : {"'Rig'", "'Bracket'", "'Part'"}) EXPECT_NE(text.find(product), std::string::npos);
  const std::regex usage("NEXT_ASSEMBLY_USAGE_OCCURRENCE");
  // A default-made iterator marks the end, so the distance is the number of matches: two for
  // Bracket and one for Part.
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), usage), std::sregex_iterator()), 3);
}

TEST_F(AssemblyRequest, FailedExportLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("old.step");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the export runs.
  std::ofstream(path) << "the user's file";
  auto r = assembly_request_task("export", request({{{kCube}, ""}}, {}, R"(,"path":)" + quoted(path)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "nothing to export");
  EXPECT_EQ(testing::file_text(path), "the user's file");
  // One entry is the old file alone; a temporary file left beside it would make two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// ---- interference ----

struct Hit {
  // Positions of the two instances in the request, from 0, the smaller first. Instances that hit
  // nothing still count.
  std::size_t a, b;
  double volume;
};

// The command's answer read back into hits, keys checked in their order.
std::vector<Hit> read_hits(const std::string& json) {
  auto parsed = json::parse_value(json);
  // The recorded failure matters: an empty list alone would look like a correct answer where no
  // hits are expected.
  if (!parsed) {
    ADD_FAILURE() << parsed.error();
    return {};
  }
  std::vector<Hit> hits;
  for (const Value& v : parsed->items) {
    // The count is tested first, so the three index reads after it stay in range.
    if (v.members.size() != 3 || v.members[0].first != "a" || v.members[1].first != "b" ||
        v.members[2].first != "volume") {
      ADD_FAILURE() << "keys a, b, volume in this order: " << json;
      return {};
    }
    hits.push_back(Hit{v.members[0].second.u, v.members[1].second.u, v.members[2].second.number()});
  }
  return hits;
}

void expect_hits(const std::string& json, const std::vector<Hit>& want) {
  const std::vector<Hit> got = read_hits(json);
  // Stops here on a different count, since the loop below indexes both lists.
  ASSERT_EQ(got.size(), want.size()) << json;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].a, want[i].a) << json;
    EXPECT_EQ(got[i].b, want[i].b) << json;
    // The tolerance is relative: for a volume of 1500 it is 0.0015.
    EXPECT_NEAR(got[i].volume, want[i].volume, 1e-6 * want[i].volume) << json;
  }
}

struct OverlapCase {
  // Also serves as the test's name, hence underscores instead of blanks.
  const char* label;
  M second;
  std::vector<Hit> expected;
};

class Interference : public KernelTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(Interference, ReportsTheOverlapVolumeOfPlacedInstances) {
  const OverlapCase& c = GetParam();
  // Both instances use the same part, so the command has to compare placed instances and not just
  // different parts. The first stays at the origin and only the second moves.
  auto r = assembly_request_task("interference", request({{{kBar}, ""}}, {{0, "A", kIdentity}, {0, "B", c.second}}));
  ASSERT_TRUE(r.ok()) << r.error();
  expect_hits(*r, c.expected);
}

// Moved by 5, the bars share x 5..20, so 15 x 10 x 10 = 1500. Moved by 20 they share only a face,
// which has no volume and is no hit. Turned, they share x 5..15 and y 0..10 over the full height,
// 1000.
INSTANTIATE_TEST_SUITE_P(
    Placements, Interference,
    ::testing::Values(OverlapCase{"overlapping", moved(5, 0, 0), {{0, 1, 1500}}},
                      OverlapCase{"touching_face_to_face", moved(20, 0, 0), {}},
                      OverlapCase{"apart", moved(0, 0, 30), {}},
                      // turned a quarter about z and moved: x 5..15, y 0..20 (the transposed turn would only touch)
                      OverlapCase{"turned", {0, -1, 0, 15, 1, 0, 0, 0, 0, 0, 1, 0}, {{0, 1, 1000}}}),
    testing::by_label);

TEST_F(AssemblyRequest, InterferenceSumsBodyPairsAndOrdersHitsByInstance) {
  // Reaches from x = 0 to 120 and so runs through both cubes of the second part.
  const Block long_bar{0, 0, 120, 10, 0, 10, {}};
  const std::vector<PartSpec> parts{{{kBar}, ""}, {{kCube, kFar}, ""}, {{long_bar}, ""}};
  const std::vector<InstSpec> insts{{0, "bar far away", moved(500, 0, 0)},
                                    {1, "two cubes", kIdentity},
                                    {0, "bar", kIdentity},
                                    {2, "long bar", kIdentity}};
  auto r = assembly_request_task("interference", request(parts, insts));
  ASSERT_TRUE(r.ok()) << r.error();
  // The two cubes meet the bar in 1000 (the far one misses it) and the long bar in 1000 + 1000,
  // given as one hit. The bar lies wholly inside the long bar, 2000. Hits are ordered by the first
  // instance, then the second.
  expect_hits(*r, {{1, 2, 1000}, {1, 3, 2000}, {2, 3, 2000}});
}

// The command's answer read back into views.
std::vector<ViewLines> read_views(const std::string& json) {
  auto parsed = json::parse_value(json);
  if (!parsed) {
    ADD_FAILURE() << parsed.error();
    return {};
  }
  std::vector<ViewLines> views;
  for (const Value& v : parsed->items) {
    ViewLines view;
    for (const Pair& m : v.members) {
      // Only a string counts as an error, so a null there reads as none.
      if (m.first == "error" && m.second.type == Value::Type::String) view.error = m.second.s;
      if (m.first != "lines") continue;
      for (const Value& line : m.second.items) {
        ProjectedLine l;
        // A line is an array of two: its kind, then its points as [x, y] pairs. These reads are
        // not checked, so the answer must have that shape.
        l.kind = static_cast<std::int32_t>(line.items[0].number());
        for (const Value& p : line.items[1].items)
          l.points.push_back({static_cast<float>(p.items[0].number()), static_cast<float>(p.items[1].number())});
        view.lines.push_back(std::move(l));
      }
    }
    // A failed view is kept as well, so positions here match those of the views asked for.
    views.push_back(std::move(view));
  }
  return views;
}

TEST_F(AssemblyRequest, ProjectsEveryPlacedBodyLikeTheSameBodiesBuiltInPlace) {
  const Block plate{0, 0, 100, 50, 0, 20, {{50, 25, 10}}};
  // turned a quarter about z and moved 200 along x: x 150..200, y 0..100, the hole at (175, 50)
  const M turned{0, -1, 0, 200, 1, 0, 0, 0, 0, 0, 1, 0};
  const Block turned_in_place{150, 0, 200, 100, 0, 20, {{175, 50, 10}}};
  // The third direction has no length and cannot be projected; it is there to fail while the other
  // two succeed.
  const std::vector<ViewReq> views{{{0, 0, 1}, {1, 0, 0}, std::nullopt},
                                   {{0, -1, 0}, {1, 0, 0}, std::nullopt},
                                   {{0, 0, 0}, {1, 0, 0}, std::nullopt}};
  // The same three views in the same order as `views`, in the spellings the command accepts: an
  // object, an array of two and an array with a null at its end.
  const std::string asked = R"(,"views":[{"dir":[0,0,1],"x":[1,0,0]},[[0,-1,0],[1,0,0]],[[0,0,0],[1,0,0],null]])";
  auto r = assembly_request_task(
      "project",
      request({{{plate}, ""}}, {{0, "A", kIdentity}, {0, "B", turned}, {4, "stray", moved(900, 0, 0)}}, asked));
  ASSERT_TRUE(r.ok()) << r.error();
  const std::vector<ViewLines> got = read_views(*r);
  auto direct = project_views_body(document({plate, turned_in_place}), views);
  ASSERT_TRUE(direct.ok()) << direct.error();
  ASSERT_EQ(got.size(), 3u);
  // The third view is left out here, as it holds an error to be compared and not lines.
  for (std::size_t v = 0; v < 2; ++v) {
    EXPECT_FALSE(got[v].error.has_value()) << v;
    // Each kind is measured by itself: a line filed under the wrong kind would leave the total
    // length unchanged.
    for (int kind : {0, 1, 2, 3}) {
      EXPECT_NEAR(testing::length_of_kind(got[v].lines, kind), testing::length_of_kind((*direct)[v].lines, kind), 1e-2)
          << "view " << v << " kind " << kind;
    }
    // Equal lengths would not show a drawing that had shifted as a whole; the extents do.
    const auto a = testing::extent(got[v].lines, {0, 1, 2, 3}), b = testing::extent((*direct)[v].lines, {0, 1, 2, 3});
    EXPECT_NEAR(a.x0, b.x0, 1e-3);
    EXPECT_NEAR(a.x1, b.x1, 1e-3);
    EXPECT_NEAR(a.y1, b.y1, 1e-3);
  }
  // 200 is the right edge of the turned plate. The stray instance, moved by 900, would push the
  // extent far beyond it.
  EXPECT_NEAR(testing::extent(got[0].lines, {0}).x1, 200, 1e-3) << "nothing of the stray instance";
  // Makes sure the comparison of kind 3 above was not merely zero against zero.
  EXPECT_GT(testing::length_of_kind(got[1].lines, 3), 0) << "the holes are hidden from the side";
  ASSERT_TRUE(got[2].error.has_value()) << "a view that fails carries its own error";
  // The command must hand on the projection's own error text unchanged.
  EXPECT_EQ(*got[2].error, *(*direct)[2].error);
}

}  // namespace
}  // namespace korvel
