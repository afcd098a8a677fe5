// The feature kind reader: the tag, the operation, and the record of every kind with its defaults and faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "kind_case.h"
#include "model/kind_reader.h"

namespace korvel {
namespace {

using test::as;
using test::KindCase;

// The tags stand in kind order, so a tag's place here, counted from 0, is its integer form:
// `extrude` is 2 and `ucs` is 39. Errors are compared with the whole text, so a kind added,
// renamed or moved must be changed here too.
const char* const kAllTags =
    "`sketch`, `sketch3d`, `extrude`, `revolve`, `loft`, `sweep`, `patch`, `stitch`, `pipe`, `coil`, `rib`, "
    "`emboss`, `derive`, `fillet`, `chamfer`, `shell`, `draft`, `thread`, `split`, `combine`, `moveBody`, "
    "`thicken`, `deleteFace`, `hole`, `mirror`, `patternRect`, `patternCirc`, `patternSketch`, `import`, "
    "`meshSolid`, `form`, `smFace`, `smFlange`, `smContour`, `smLoft`, `smCut`, `workPlane`, `workAxis`, "
    "`workPoint`, `ucs`";

// The tag goes in exactly as given, with no escaping or trimming, so an empty tag yields a bare
// pair of backquotes.
std::string unknown(const std::string& tag) { return "unknown variant `" + tag + "`, expected one of " + kAllTags; }

// A fragment with no braces and no comma at either end, so that a case can join the tag on before
// or after it.
const std::string kExtrudeParams = R"("sketch": "s1", "distance": 10)";

// A null error text in a case means the document must read, and the lambda then looks at the kind;
// a case with an error text passes an empty check.
class KindTag : public ::testing::TestWithParam<KindCase> {};
TEST_P(KindTag, ReadsOrFails) { test::run_kind_case(GetParam()); }

// The tag may come after the kind's own keys, so those keys must still reach the record when they
// are read before the kind is known. Integers 0 to 39 choose by position: 2 gives extrude, 39
// gives ucs, and 40 is out of range, while -1 and 2.0 are refused for their type. A second `type`
// is a fault, yet a key such as `name` may repeat with values of different shapes. In the last
// case `distance` is absent as well, but the error is about the wrongly typed `sketch`.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTag,
    ::testing::Values(
        KindCase{"TagFirst", R"("type": "extrude", )" + kExtrudeParams, nullptr,
                 [](const Kind& k) { EXPECT_EQ(as<Extrude>(k).distance, 10.0); }},
        KindCase{"TagLast", kExtrudeParams + R"(, "type": "extrude")", nullptr,
                 [](const Kind& k) { EXPECT_EQ(as<Extrude>(k).sketch, "s1"); }},
        KindCase{"TagBetween", R"("sketch": "s1", "type": "extrude", "distance": 10)", nullptr,
                 [](const Kind& k) { EXPECT_EQ(k.index(), 2u); }},
        KindCase{"IntegerTag", R"("type": 2, )" + kExtrudeParams, nullptr,
                 [](const Kind& k) { EXPECT_EQ(k.index(), 2u); }},
        KindCase{"IntegerTagLast", R"("type": 39)", nullptr, [](const Kind& k) { EXPECT_EQ(k.index(), 39u); }},
        KindCase{"FloatTag", R"("type": 2.0)", "invalid type: floating point `2.0`, expected variant identifier", {}},
        KindCase{
            "TagOutOfRange", R"("type": 40)", "invalid value: integer `40`, expected variant index 0 <= i < 40", {}},
        KindCase{"NegativeTag", R"("type": -1)", "invalid type: integer `-1`, expected variant identifier", {}},
        KindCase{"NullTag", R"("type": null)", "invalid type: null, expected variant identifier", {}},
        KindCase{"BoolTag", R"("type": true)", "invalid type: boolean `true`, expected variant identifier", {}},
        KindCase{"ListTag", R"("type": ["sketch"])", "invalid type: sequence, expected variant identifier", {}},
        KindCase{"MapTag", R"("type": {"sketch": null})", "invalid type: map, expected variant identifier", {}},
        KindCase{"TagTwice", R"("type": "loft", "type": "sketch")", "duplicate field `type`", {}},
        KindCase{"NoTag", R"("name": "x")", "missing field `type`", {}},
        KindCase{"EscapedTag", R"("ty\u0070e": "ucs")", nullptr, [](const Kind& k) { EXPECT_EQ(k.index(), 39u); }},
        KindCase{"UnnamedKeysRepeat", R"("type": "workPoint", "name": 1, "name": {"a": [null]}, "point": [1, 2, 3])",
                 nullptr, [](const Kind& k) { EXPECT_EQ(k.index(), 38u); }},
        KindCase{"KindFaultBeforeMissingOfAnother",
                 R"("type": "extrude", "sketch": 5)",
                 "invalid type: integer `5`, expected a string",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows whose error depends on the text itself.
TEST(Kinds, UnknownTagsNameThemselves) {
  // The text "2" is not the integer 2: a quoted tag is matched only by name.
  for (const char* tag : {"2", "Extrude", "box", ""}) {
    // A valid tag follows the bad one, so the test also fixes which fault wins: the unknown first
    // tag is reported, not the duplicate `type`.
    std::string params = std::string(R"("type": ")") + tag + R"(", "type": "sketch")";
    std::string doc = test::doc_with(params);
    auto r = document_from_json(doc);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), test::at_feature_end(unknown(tag), doc));
  }
}

TEST(Kinds, TagIndexMatchesTagTextForEveryKind) {
  // Only the tag is given, so kinds that need no other key read and the others fail; both outcomes
  // are compared.
  for (std::size_t i = 0; i < kKindCount; ++i) {
    auto by_text = document_from_json(test::doc_with(R"("type": ")" + std::string(kind_tag(i)) + "\""));
    auto by_index = document_from_json(test::doc_with(R"("type": )" + std::to_string(i)));
    // Kinds with required keys fail the same way whichever way the tag is written.
    ASSERT_EQ(by_text.ok(), by_index.ok()) << kind_tag(i);
    if (by_text.ok()) {
      EXPECT_EQ(by_text->features[0].kind.index(), i);
      EXPECT_EQ(by_index->features[0].kind.index(), i);
    } else {
      // The two documents differ in length, `"sketch"` against `0`, so the reported positions may
      // differ. Cutting at the last " at line " leaves just the message to compare.
      const auto message = [](const std::string& e) { return e.substr(0, e.rfind(" at line ")); };
      // The prefix is 15 characters long, backquote included. Without this check, two tags refused
      // for the same wrong reason would still count as agreeing.
      EXPECT_EQ(by_text.error().substr(0, 15), "missing field `") << kind_tag(i);
      EXPECT_EQ(message(by_text.error()), message(by_index.error()));
    }
  }
}

class Operation : public ::testing::TestWithParam<KindCase> {};
TEST_P(Operation, ReadsOrFails) { test::run_kind_case(GetParam()); }

// `op` is raw JSON, so a text operation must bring its own quotes, while `2`, `null` or a map goes
// in bare.
std::string extrude_op(const std::string& op) {
  return R"("type": "extrude", "sketch": "s", "distance": 1, "operation": )" + op;
}

// An operation is a string or a map with exactly one key, whose value must be null or an empty
// map; an empty list does not count as unit. The key is judged before its value: `{"union": 1}`
// fails for the unknown name, not for the 1. Unlike the tag, an operation has no integer form.
// Extrude falls back to `new` when the key is absent, but combine must state it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Operation,
    ::testing::Values(
        KindCase{"AbsentIsNew", R"("type": "extrude", "sketch": "s", "distance": 1)", nullptr,
                 [](const Kind& k) { EXPECT_EQ(as<Extrude>(k).operation, Op::New); }},
        KindCase{"Text", extrude_op(R"("intersect")"), nullptr,
                 [](const Kind& k) { EXPECT_EQ(as<Extrude>(k).operation, Op::Intersect); }},
        KindCase{"MapWithNull", extrude_op(R"({"cut": null})"), nullptr,
                 [](const Kind& k) { EXPECT_EQ(as<Extrude>(k).operation, Op::Cut); }},
        KindCase{"MapWithEmptyMap", extrude_op(R"({"join": {}})"), nullptr,
                 [](const Kind& k) { EXPECT_EQ(as<Extrude>(k).operation, Op::Join); }},
        KindCase{"CaseSensitive",
                 extrude_op(R"("Join")"),
                 "unknown variant `Join`, expected one of `new`, `join`, `cut`, `intersect`",
                 {}},
        KindCase{"UnknownKeyInMap",
                 extrude_op(R"({"union": 1})"),
                 "unknown variant `union`, expected one of `new`, `join`, `cut`, `intersect`",
                 {}},
        KindCase{"Integer", extrude_op("2"), "invalid type: integer `2`, expected string or map", {}},
        KindCase{"Null", extrude_op("null"), "invalid type: null, expected string or map", {}},
        KindCase{"List", extrude_op(R"(["cut"])"), "invalid type: sequence, expected string or map", {}},
        KindCase{"EmptyMap", extrude_op("{}"), "invalid value: map, expected map with a single key", {}},
        KindCase{"TwoKeys",
                 extrude_op(R"({"cut": null, "join": null})"),
                 "invalid value: map, expected map with a single key",
                 {}},
        KindCase{"NonUnitValue", extrude_op(R"({"cut": 1})"), "invalid type: integer `1`, expected unit", {}},
        KindCase{"ListValue", extrude_op(R"({"cut": []})"), "invalid type: sequence, expected unit", {}},
        KindCase{"CombineRequiresIt", R"("type": "combine", "base": 0, "tools": [])", "missing field `operation`", {}},
        KindCase{"CombineNew", R"("type": "combine", "base": 0, "tools": [1, 2], "operation": "new")", nullptr,
                 [](const Kind& k) {
                   const auto& c = as<Combine>(k);
                   EXPECT_EQ(c.operation, Op::New);
                   // The outer parentheses keep the comma inside the braces from splitting the
                   // macro's arguments.
                   EXPECT_EQ(c.tools, (std::vector<Index>{1, 2}));
                   // The case leaves this key out, so false here is the default.
                   EXPECT_FALSE(c.keepTools);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The tag visitors on their own: text and index name the same kind; neither trims, folds case or wraps around.
TEST(Kinds, TagVisitorsAgreeAndRefuseTheRest) {
  // The visitors are called without a document, so the errors below are compared with no position
  // added.
  for (std::size_t i = 0; i < kKindCount; ++i) {
    auto by_text = visit_kind_tag_str(kind_tag(i));
    auto by_index = visit_kind_tag_index(i);
    ASSERT_TRUE(by_text.ok() && by_index.ok()) << kind_tag(i);
    EXPECT_EQ(by_text.value(), i);
    EXPECT_EQ(by_index.value(), i);
  }
  // Each of these is a small slip away from a real tag: a leading space, a changed capital, or an
  // underscore in place of one.
  for (const char* tag : {" sketch", "Sketch", "sketch3D", "work_point"}) {
    auto r = visit_kind_tag_str(tag);
    ASSERT_FALSE(r.ok()) << tag;
    EXPECT_EQ(r.error(), unknown(tag));
  }
  // The first value is the lowest one refused. The message must show the number in full: 296 cut
  // to eight bits would be 40, still refused but misreported, and the largest value would print as
  // -1 if taken as signed.
  for (std::uint64_t n : {std::uint64_t{kKindCount}, std::uint64_t{296}, std::numeric_limits<std::uint64_t>::max()}) {
    auto r = visit_kind_tag_index(n);
    ASSERT_FALSE(r.ok()) << n;
    // The bound here follows the kind count, whereas the TagOutOfRange case above spells out 40
    // and has to be edited by hand when a kind is added.
    EXPECT_EQ(r.error(), "invalid value: integer `" + std::to_string(n) + "`, expected variant index 0 <= i < " +
                             std::to_string(kKindCount));
  }
}

}  // namespace
}  // namespace korvel
