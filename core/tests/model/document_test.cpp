// The kernel document level: the document, its features' own keys and the meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "model/document.h"

namespace korvel {
namespace {

// Feeds document texts to document_from_json and compares either the exact error text, line and
// column included, or the fields that were read. The table's rows all run through one
// parameterized test, where a null error picks the success branch and hands the parsed document to
// the row's own check. Two tests stand beside the table: one asks that features keep their source
// text, the other that parses running side by side on one shared text give the right document.
// Rows share no state, so one can be added or run alone.
struct DocCase {
  const char* name;
  std::string text;
  const char* error;                           // null when the document reads
  std::function<void(const Document&)> check;  // the fields read
};

class DocumentRead : public ::testing::TestWithParam<DocCase> {};

// A row with an error passes an empty check, which stays uncalled; a row with a null error must
// bring a real one, since calling an empty std::function throws.
TEST_P(DocumentRead, ReadsOrFailsExactly) {
  const DocCase& c = GetParam();
  auto r = document_from_json(c.text);
  if (c.error) {
    ASSERT_FALSE(r.ok()) << "read a document that should fail";
    EXPECT_EQ(r.error(), c.error);
  } else {
    ASSERT_TRUE(r.ok()) << r.error();
    c.check(r.value());
  }
}

// The smallest feature that reads: this kind needs no keys beyond `id` and `type`. One row appends
// it to have a feature with `suppressed` left out.
const std::string kUcs = R"({"id": "u", "type": "ucs"})";

// Columns count the bytes up to the place of the fault. A refused scalar is placed at its last
// byte: in {"features": null} the null fills bytes 14 to 17, so column 17. A refused list or
// object is placed just before its opening bracket: in {"features": {}} the brace is byte 14, so
// column 13. A repeated key is placed at its closing quote, before its value is looked at, which
// is why the second `meshes` is a duplicate and not a wrong type.
INSTANTIATE_TEST_SUITE_P(
    Document, DocumentRead,
    ::testing::Values(
        DocCase{"NoFeaturesNoMeshes", R"({"features": []})", nullptr,
                [](const Document& d) {
                  // Leaving out `meshes` gives an empty list, while `meshes` set to null is an
                  // error, and `features` must be present.
                  EXPECT_TRUE(d.features.empty());
                  EXPECT_TRUE(d.meshes.empty());
                }},
        DocCase{"MissingFeatures", "{}", "missing field `features` at line 1 column 2", {}},
        DocCase{
            "FeaturesNull", R"({"features": null})", "invalid type: null, expected a sequence at line 1 column 17", {}},
        DocCase{"MeshesNull",
                R"({"features": [], "meshes": null})",
                "invalid type: null, expected a sequence at line 1 column 31",
                {}},
        DocCase{
            "FeaturesObject", R"({"features": {}})", "invalid type: map, expected a sequence at line 1 column 13", {}},
        DocCase{"DocumentNotRecord",
                R"("doc")",
                "invalid type: string \"doc\", expected struct Document at line 1 column 5",
                {}},
        DocCase{"DuplicateFeatures",
                R"({"features": [], "features": []})",
                "duplicate field `features` at line 1 column 27",
                {}},
        DocCase{"DuplicateKeyAfterBadValue",
                R"({"features": [], "meshes": [], "meshes": 5})",
                "duplicate field `meshes` at line 1 column 39",
                {}},
        DocCase{"TrailingWhitespace", "{\"features\": []} \n\t\r ", nullptr,
                [](const Document& d) { EXPECT_TRUE(d.features.empty()); }},
        DocCase{"PositionalFeaturesOnly", "[[]]", nullptr, [](const Document& d) { EXPECT_TRUE(d.features.empty()); }},
        DocCase{"PositionalEmpty",
                "[]",
                "invalid length 0, expected struct Document with 2 elements at line 1 column 2",
                {}},
        DocCase{"PositionalSurplus", "[[], [], 1]", "trailing characters at line 1 column 10", {}},
        DocCase{"UnknownTopKeysSkipped",
                R"({"format": "korvel", "version": 1, "x": {"a": [1, {"b": null}], "a": 2}, "features": [], "x": 3})",
                nullptr, [](const Document& d) { EXPECT_TRUE(d.features.empty()); }},
        DocCase{"FeatureOwnKeys", R"({"features": [{"id": "", "suppressed": true, "type": "ucs"}, )" + kUcs + "]}",
                nullptr,
                [](const Document& d) {
                  // Asserted, not expected, because the lines below index both features.
                  ASSERT_EQ(d.features.size(), 2u);
                  EXPECT_EQ(d.features[0].id, "");
                  EXPECT_TRUE(d.features[0].suppressed);
                  // A feature that leaves out `suppressed` reads as not suppressed.
                  EXPECT_FALSE(d.features[1].suppressed);
                  // The index is the kind's place in the variant, counted from zero: `ucs` comes
                  // last of the 40 names in the unknown-variant text below, so 39. Inserting a
                  // kind before it moves this number.
                  EXPECT_EQ(d.features[1].kind.index(), 39u);
                }},
        DocCase{"FeatureWithoutIdOrType",
                "{\"features\": [{\"name\": \"x\"}\n]}",
                "missing field `id` at line 1 column 27",
                {}},
        DocCase{"FeatureWithoutType", R"({"features": [{"id": "a"}]})", "missing field `type` at line 1 column 25", {}},
        DocCase{"FeatureIdNumber",
                R"({"features": [{"id": 5, "type": "ucs"}]})",
                "invalid type: integer `5`, expected a string at line 1 column 22",
                {}},
        DocCase{"FeatureIdTwice",
                R"({"features": [{"id": "a", "id": "a", "type": "ucs"}]})",
                "duplicate field `id` at line 1 column 30",
                {}},
        DocCase{"SuppressedNull",
                R"({"features": [{"id": "a", "suppressed": null, "type": "ucs"}]})",
                "invalid type: null, expected a boolean at line 1 column 44",
                {}},
        DocCase{"SuppressedTwice",
                R"({"features": [{"id": "a", "suppressed": false, "suppressed": false, "type": "ucs"}]})",
                "duplicate field `suppressed` at line 1 column 59",
                {}},
        DocCase{"FeatureAsList",
                R"({"features": [["a"]]})",
                "invalid type: sequence, expected struct Feature at line 1 column 14",
                {}},
        DocCase{"KindFaultAtClosingBrace",
                "{\"features\": [\n  {\"id\": \"e\", \"type\": \"extrude\",\n   \"sketch\": 1, \"distance\": 2}\n]}",
                "invalid type: integer `1`, expected a string at line 3 column 30",
                {}},
        DocCase{"FirstBadFeatureEndsRead",
                R"({"features": [{"id": "a", "type": "nope"}, {"id": 1}]})",
                "unknown variant `nope`, expected one of `sketch`, `sketch3d`, `extrude`, `revolve`, `loft`, "
                "`sweep`, `patch`, `stitch`, `pipe`, `coil`, `rib`, `emboss`, `derive`, `fillet`, `chamfer`, "
                "`shell`, `draft`, `thread`, `split`, `combine`, `moveBody`, `thicken`, `deleteFace`, `hole`, "
                "`mirror`, `patternRect`, `patternCirc`, `patternSketch`, `import`, `meshSolid`, `form`, "
                "`smFace`, `smFlange`, `smContour`, `smLoft`, `smCut`, `workPlane`, `workAxis`, `workPoint`, "
                "`ucs` at line 1 column 41",
                {}},
        DocCase{
            "MeshNumbers",
            R"({"features": [], "meshes": [{"id": "m", "positions": [1, -2, 0.5, 1e39, -1e39, 1e-50, -0, 16777217], "indices": [0, 4294967295]}]})",
            nullptr,
            [](const Document& d) {
              ASSERT_EQ(d.meshes.size(), 1u);
              const auto& p = d.meshes[0].positions;
              ASSERT_EQ(p.size(), 8u);
              EXPECT_EQ(p[0], 1.0f);
              EXPECT_EQ(p[1], -2.0f);
              EXPECT_EQ(p[2], 0.5f);
              // 1e39 is beyond the float range (about 3.4e38) but within the double range, so it
              // narrows to infinity; 1e400 is beyond both and fails in MeshPositionOverflow.
              EXPECT_EQ(p[3], std::numeric_limits<float>::infinity());
              EXPECT_EQ(p[4], -std::numeric_limits<float>::infinity());
              // 1e-50 is below the smallest positive float, about 1.4e-45, and rounds to zero.
              EXPECT_EQ(p[5], 0.0f);
              // Zero and minus zero compare equal, so the sign needs its own check.
              EXPECT_FALSE(std::signbit(p[5]));
              // An integer could not hold the sign of `-0`, so it has to arrive as a floating
              // point value; MeshIndexMinusZero refuses the same text as an index for that reason.
              EXPECT_TRUE(std::signbit(p[6]));
              // 16777217 is 2^24 + 1, halfway between the neighbouring floats 16777216 and
              // 16777218.
              EXPECT_EQ(p[7], 16777216.0f);  // ties to even
              // The largest 32-bit index reads; one more fails in MeshIndexTooLarge.
              EXPECT_EQ(d.meshes[0].indices, (std::vector<std::uint32_t>{0, 4294967295u}));
            }},
        DocCase{"MeshPositional", R"({"features": [], "meshes": [["m1", [0, 0, 0], [0, 0, 0]]]})", nullptr,
                [](const Document& d) {
                  // A mesh may be written as a list, its values taken in the order id, positions,
                  // indices. A feature may not, as FeatureAsList shows.
                  ASSERT_EQ(d.meshes.size(), 1u);
                  EXPECT_EQ(d.meshes[0].id, "m1");
                  EXPECT_EQ(d.meshes[0].positions.size(), 3u);
                  EXPECT_EQ(d.meshes[0].indices.size(), 3u);
                }},
        DocCase{"MeshPositionalShort",
                R"({"features": [], "meshes": [["m1", []]]})",
                "invalid length 2, expected struct MeshData with 3 elements at line 1 column 38",
                {}},
        DocCase{"MeshMissingIndices",
                R"({"features": [], "meshes": [{"id": "m", "positions": []}]})",
                "missing field `indices` at line 1 column 56",
                {}},
        DocCase{"MeshPositionOverflow",
                R"({"features": [], "meshes": [["m", [1e400], []]]})",
                "number out of range at line 1 column 40",
                {}},
        DocCase{"MeshPositionText",
                R"({"features": [], "meshes": [["m", ["1"], []]]})",
                "invalid type: string \"1\", expected f32 at line 1 column 38",
                {}},
        DocCase{"MeshPositionNull",
                R"({"features": [], "meshes": [["m", [null], []]]})",
                "invalid type: null, expected f32 at line 1 column 39",
                {}},
        DocCase{"MeshIndexNegative",
                R"({"features": [], "meshes": [["m", [], [-1]]]})",
                "invalid value: integer `-1`, expected u32 at line 1 column 41",
                {}},
        DocCase{"MeshIndexTooLarge",
                R"({"features": [], "meshes": [["m", [], [4294967296]]]})",
                "invalid value: integer `4294967296`, expected u32 at line 1 column 49",
                {}},
        DocCase{"MeshIndexFraction",
                R"({"features": [], "meshes": [["m", [], [7.0]]]})",
                "invalid type: floating point `7.0`, expected u32 at line 1 column 42",
                {}},
        DocCase{"MeshIndexExponent",
                R"({"features": [], "meshes": [["m", [], [1e2]]]})",
                "invalid type: floating point `100.0`, expected u32 at line 1 column 42",
                {}},
        DocCase{"MeshIndexMinusZero",
                R"({"features": [], "meshes": [["m", [], [-0]]]})",
                "invalid type: floating point `-0.0`, expected u32 at line 1 column 41",
                {}},
        DocCase{"MeshIndexList",
                R"({"features": [], "meshes": [["m", [], [[1]]]]})",
                "invalid type: sequence, expected u32 at line 1 column 39",
                {}},
        DocCase{"MeshIndicesBase64",
                R"({"features": [], "meshes": [{"id": "m", "name": "scan", "positions": "AAAA"}]})",
                "invalid type: string \"AAAA\", expected a sequence at line 1 column 75",
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each feature keeps its object exactly as written, spaces and escapes included, and nothing around it.
TEST(Document, KeepsEachFeaturesTextAsWritten) {
  const std::string first = R"({ "id" : "s\u0031", "type":"sketch", "plane": {"origin":[0,0,0],"xDir":[1,0,0],)"
                            R"("normal":[0,0,1]}, "regions" : [ ] })";
  // `suppressed` stands before `id`, and the distance is written 1e1: sorting the keys or printing
  // the number again would change this text.
  const std::string second = R"({"suppressed":true,"id":"e1","type":"extrude","sketch":"s1","distance":1e1})";
  const std::string third = R"({"id":"w","type":"workPoint","p":[1,2,3]})";
  // Puts spaces, a newline and a tab around the features and no space before the third, so a kept
  // text that starts or ends a byte off its braces fails the comparison.
  auto doc =
      document_from_json("{\n \"features\" : [ " + first + " ,\n" + second + "," + third + "\t], \"meshes\": []}");
  ASSERT_TRUE(doc.ok()) << doc.error();
  ASSERT_EQ(doc->features.size(), 3u);
  EXPECT_EQ(doc->features[0].text, first);
  EXPECT_EQ(doc->features[0].id, "s1");
  EXPECT_EQ(doc->features[1].text, second);
  EXPECT_EQ(doc->features[2].text, third);
}

// Eight threads each parse the same string 20 times. State shared between parses could show up as
// a wrong count here, or as a report when run under a thread checker.
TEST(Document, ReadsTheSameOnSeveralThreadsAtOnce) {
  std::string text = R"({"features": [)";
  for (int i = 0; i < 200; ++i) {
    if (i) text += ",";
    text += R"({"id": "e)" + std::to_string(i) + R"(", "type": "extrude", "sketch": "s", "distance": )" +
            std::to_string(i) + "}";
  }
  text += "]}";
  std::vector<std::thread> threads;
  // One counter per thread, sized before any thread starts: different elements may be written at
  // once without a lock, and the vector must not grow meanwhile.
  std::vector<int> good(8, 0);
  for (int t = 0; t < 8; ++t) {
    // The thread number is copied because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int k = 0; k < 20; ++k) {
        auto r = document_from_json(text);
        // The order matters: the size is checked before feature 199 is indexed. Its distance is
        // its own number, 199, so a mix-up between features or parses is noticed.
        if (r.ok() && r->features.size() == 200 && std::get<Extrude>(r->features[199].kind).distance == 199.0)
          ++good[t];
      }
    });
  }
  // Joining before the counters are read makes the threads' writes visible here; destroying a
  // thread that is still joinable would end the program.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(good[t], 20) << "thread " << t;
}

}  // namespace
}  // namespace korvel
