// Every kind's key set, one row per kind: each key is named, has its form and is required or not, in declaration order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kind_case.h"

namespace korvel {
namespace {

using test::as;
using test::Key;
using test::members;

// Both KindKeySet tests take their data from one such row. The first reads a feature holding the
// full key list and looks at index and check; the second spoils one key at a time and looks at the
// error text.
struct KindKeys {
  // Pasted between quotes as the feature's "type" value and used again as the test name suffix, so
  // it must be unique in the table and made of letters, digits or underscores, as gtest demands of
  // names.
  const char* tag;
  // Position of the expected alternative in the Kind variant, compared with kind.index().
  // Inserting or reordering alternatives shifts the positions after that place, and the rows must
  // then follow.
  std::size_t index;
  // The order matters: when several required keys are absent, check_key_set expects the earliest
  // one listed here to be reported.
  std::vector<Key> keys;                   // in declaration order
  std::function<void(const Kind&)> check;  // the values of `good`, where no other table reads them back
};

// Names for the last member of Key in the tables below. Leaving out a kReq key must fail with
// "missing field", leaving out a kOpt key must still read.
constexpr bool kReq = true;
constexpr bool kOpt = false;

// This constant and the next two are JSON text pasted unchanged as a key's good value. Here the
// plane is an object with named keys, while kSketchPlane further down writes the same record as a
// list.
const char* const kPlane = R"({"origin": [0, 0, 0], "xDir": [1, 0, 0], "normal": [0, 0, 1]})";
// Shared by the rows whose key expects "struct PathRef". The sweep and rib rows compare against
// "p", "g1" and "g2", so a change here has to be made there too.
const char* const kPath = R"({"sketch": "p", "geom": ["g1", "g2"]})";
// A list of one element, used for "edges" and "faces" keys alike. The fillet and chamfer rows
// compare against the point (1, 2, 3) and body 1 written here.
const char* const kEdges = R"([{"body": 1, "p": [1, 2, 3]}])";

// Writes a record's members ("\"k\": v, ...", no braces) into a feature's parameters.
using Build = std::function<std::string(const std::string& members)>;

// The value is raw JSON, so a string has to bring its own quotes: key depth with value 1.5 gives
// "depth": 1.5, while a sketch name is passed as R"("s")".
std::string member(const char* key, const std::string& value) { return std::string("\"") + key + "\": " + value; }
// The first part is empty when a record's single key was skipped, and a separator would then leave
// a leading comma, which is not JSON. The second part is not tested for this because the callers
// pass a complete member there.
std::string joined(const std::string& a, const std::string& b) { return a.empty() ? b : a + ", " + b; }

// Reads one feature and returns "read" or the error text without its position. A fault reported at
// another column comes back with "misplaced: " in front and matches no expected text, so each
// comparison made through this function checks the position as well. The document ends in "}]}",
// so the feature's brace is the third character from the end: with "type": "ucs" the document has
// 42 characters and the brace is at column 40.
std::string read_error(const std::string& p) {
  const std::string doc = test::doc_with(p);
  // Every fault of a feature's parameters is reported at the feature's closing brace.
  return test::message_at(document_from_json(doc), doc.size() - 2);
}

// The checks shared by kind records and nested records: each key named once, case-sensitive, of one form,
// required or not, and the first absent required key in declaration order reported.
void check_key_set(const std::vector<Key>& keys, const Build& build) {
  // Empty for a kind without keys, such as ucs. The loop is then skipped and just the final check
  // runs, which expects a plain read.
  const std::string all = members(keys);
  // Points into the caller's vector, which is not changed during the call, so the pointer stays
  // valid until the final check.
  const Key* first = nullptr;
  for (const Key& key : keys) {
    // The assertions in this loop share their source lines across keys and rows; the trace adds
    // the key's name to a failure message.
    SCOPED_TRACE(key.key);
    // The key is already in the full list, so appending it again with the same good value makes it
    // a duplicate. An equal value is no excuse: the second occurrence itself must be refused.
    EXPECT_EQ(read_error(build(joined(all, member(key.key, key.good)))),
              std::string("duplicate field `") + key.key + "`");
    // The shift works for a key that starts with a lowercase ASCII letter, as the keys in both
    // tables do: "xDir" becomes "XDir". A key starting with another character would turn into
    // something unrelated.
    std::string upper = key.key;
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    // The altered name is added beside the correct one. It must be ignored as an unknown key; a
    // reader that matched names without regard to case would report a duplicate field instead.
    EXPECT_EQ(read_error(build(joined(all, member(upper.c_str(), key.good)))), "read");

    // The wrong value must have a form that the key refuses. The value true serves for numbers,
    // strings, lists and records, but a boolean key would accept it, so that key gets the integer
    // 1.
    const bool is_bool = std::string(key.expecting) == "a boolean";
    const std::string found = is_bool ? "integer `1`" : "boolean `true`";
    // The good value is dropped before the bad one is appended, because otherwise the duplicate
    // would be the fault reported. For the key depth of emboss the expected text is "invalid type:
    // boolean `true`, expected f64"; for engrave it is "invalid type: integer `1`, expected a
    // boolean".
    EXPECT_EQ(read_error(build(joined(members(keys, key.key), member(key.key, is_bool ? "1" : "true")))),
              "invalid type: " + found + ", expected " + key.expecting);

    // One key is absent and the others keep their good values, so a failure can be blamed on this
    // key alone. This also requires that an optional key does not depend on another optional key
    // being present.
    EXPECT_EQ(read_error(build(members(keys, key.key))),
              key.required ? std::string("missing field `") + key.key + "`" : "read");
    // Kept from the first required key on and not overwritten by later ones, since the final check
    // needs the earliest in declaration order.
    if (key.required && !first) first = &key;
  }
  // With the required keys left out together, one error must come back and name the earliest. For
  // revolve the keys sketch, axis and angle are absent and "missing field `sketch`" is expected. A
  // row with no required key must still read from its optional keys alone.
  EXPECT_EQ(read_error(build(members(keys, nullptr, true))),
            first ? std::string("missing field `") + first->key + "`" : "read");
}

// Puts the type in front of the members. An empty member text adds no comma, which happens for ucs
// and workPoint and also when derive has its single key left out: the result is then just "type":
// "derive".
std::string kind_params(const KindKeys& k, const std::string& m) {
  return std::string(R"("type": ")") + k.tag + '"' + (m.empty() ? "" : ", " + m);
}

// The fixture holds no state of its own; each test instance gets its row through GetParam().
class KindKeySet : public ::testing::TestWithParam<KindKeys> {};

// Proves that the good values are accepted together, which gives the fault checks of the other
// test a sound starting point: there a changed result comes from the one key that was altered.
TEST_P(KindKeySet, EveryKeyGivenReadsAsTheKind) {
  const KindKeys& k = GetParam();
  auto r = document_from_json(test::doc_with(kind_params(k, members(k.keys))));
  // Stops the test here on a failed read, because the lines below look inside the result.
  ASSERT_TRUE(r.ok()) << r.error();
  // Must be an ASSERT as well, since the check that follows asks for one particular alternative.
  // The at(0) call throws on an empty feature list, which makes the plain [0] below valid.
  ASSERT_EQ(r->features.at(0).kind.index(), k.index);
  // Rows that end in {} hold an empty std::function, and calling one would throw
  // std::bad_function_call.
  if (k.check) k.check(r->features[0].kind);
}

TEST_P(KindKeySet, KeysAreNamedOnceWithOneFormAndRequiredInOrder) {
  const KindKeys& k = GetParam();
  // The lambda captures the row by reference, which is enough because check_key_set calls it
  // before returning and does not keep it.
  check_key_set(k.keys, [&](const std::string& m) { return kind_params(k, m); });
}

// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of
// KindKeys. Without it a failure message would show the row as raw bytes.
void PrintTo(const KindKeys& k, std::ostream* os) { *os << k.tag; }

// Rows run in the order of their index, from 0 for sketch to 39 for ucs. The lambda at the end
// names each instance after its tag, as in Kinds/KindKeySet.EveryKeyGivenReadsAsTheKind/sketch. To
// add a kind, give its position in the variant, its keys in declaration order, and for each key
// the exact expecting text that the reader puts into its type error.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindKeySet,
    ::testing::Values(
        KindKeys{"sketch",
                 0,
                 {{"plane", kPlane, "struct PlaneDef", kReq},
                  {"attach", R"({"point": [0, 0, 5], "normal": [0, 0, 1]})", "struct Attach", kOpt},
                  {"geom", R"([{"id": "g1", "k": "line"}])", "a sequence", kOpt},
                  {"regions", "[]", "a sequence", kOpt},
                  {"sketch", R"({"entities": [{}]})", "struct SketchLinks", kOpt}},
                 [](const Kind& k) {
                   // If the kind were a different one, as() would record a failure and return a
                   // default value instead of throwing, so the binding is always to a live object.
                   const auto& s = as<Sketch>(k);
                   // The parentheses around the braced value are needed: the preprocessor would
                   // otherwise split the macro's arguments at the commas inside the braces. The
                   // same holds for the other braced values with commas below.
                   EXPECT_EQ(s.attach->point, (Vec3{0, 0, 5}));
                   EXPECT_EQ(s.geom.at(0).k, "line");
                   // An entity written as {} still counts as an element, because its one key is
                   // optional.
                   EXPECT_EQ(s.sketch->entities.size(), 1u);
                 }},
        KindKeys{"sketch3d",
                 1,
                 {{"points", "[[0, 0, 0], [1, 2, 3.5]]", "a sequence", kReq}},
                 [](const Kind& k) {
                   // Looks at the second point, whose parts mix whole numbers and a fraction: 1
                   // and 2 are written as integers and must come out as floating-point values
                   // beside 3.5.
                   EXPECT_EQ(as<Sketch3d>(k).points.at(1), (Vec3{1, 2, 3.5}));
                 }},
        KindKeys{"extrude",
                 2,
                 {{"sketch", R"("s")", "a string", kReq},
                  {"regions", "[0, 2]", "a sequence", kOpt},
                  {"distance", "10", "f64", kReq},
                  {"distance2", "5", "f64", kOpt},
                  {"direction", R"("two")", "a string", kOpt},
                  {"through", "true", "a boolean", kOpt},
                  {"reverse", "true", "a boolean", kOpt},
                  {"operation", R"("cut")", "string or map", kOpt},
                  {"body", "1", "usize", kOpt},
                  {"taper", "2.5", "f64", kOpt},
                  {"surface", "true", "a boolean", kOpt},
                  {"curves", R"(["g1"])", "a sequence", kOpt}},
                 {}},
        KindKeys{"revolve",
                 3,
                 {{"sketch", R"("s")", "a string", kReq},
                  {"regions", "[0]", "a sequence", kOpt},
                  {"axis", R"("g6")", "a string", kReq},
                  {"angle", "90", "f64", kReq},
                  {"reverse", "true", "a boolean", kOpt},
                  {"operation", R"("join")", "string or map", kOpt},
                  {"body", "0", "usize", kOpt},
                  {"surface", "true", "a boolean", kOpt},
                  {"curves", R"(["g1"])", "a sequence", kOpt}},
                 [](const Kind& k) {
                   const auto& r = as<Revolve>(k);
                   EXPECT_EQ(r.axis, "g6");
                   EXPECT_EQ(r.angle, 90.0);
                   // The plain string form of an operation: "join" selects Op::Join. The loft row
                   // covers the map form.
                   EXPECT_EQ(r.operation, Op::Join);
                   // Body 0 is given explicitly and must be kept as an index, not treated like an
                   // absent key.
                   EXPECT_EQ(r.body, Index{0});
                   EXPECT_TRUE(r.reverse && r.surface);
                   EXPECT_EQ(r.curves, (std::vector<std::string>{"g1"}));
                 }},
        KindKeys{"loft",
                 4,
                 {{"sections", R"([{"sketch": "a"}, ["b", 1]])", "a sequence", kReq},
                  {"ruled", "true", "a boolean", kOpt},
                  {"operation", R"({"intersect": null})", "string or map", kOpt},
                  {"body", "3", "usize", kOpt},
                  {"surface", "true", "a boolean", kOpt}},
                 [](const Kind& k) {
                   const auto& l = as<Loft>(k);
                   // The list mixes both ways to write a section. The first is an object; the
                   // second is ["b", 1], where the position alone makes 1 the region.
                   EXPECT_EQ(l.sections.at(1).region, 1u);
                   // The map form of an operation: the single key names the choice and its value
                   // is null, so {"intersect": null} means the same as the string "intersect".
                   EXPECT_EQ(l.operation, Op::Intersect);
                   EXPECT_EQ(l.body, Index{3});
                 }},
        KindKeys{"sweep",
                 5,
                 {{"sketch", R"("s")", "a string", kReq},
                  {"regions", "[1]", "a sequence", kOpt},
                  {"path", kPath, "struct PathRef", kReq},
                  {"operation", R"("new")", "string or map", kOpt},
                  {"body", "2", "usize", kOpt},
                  {"surface", "false", "a boolean", kOpt},
                  {"curves", "[]", "a sequence", kOpt}},
                 [](const Kind& k) {
                   // The order of the names must survive, since vectors compare element by
                   // element.
                   EXPECT_EQ(as<Sweep>(k).path.geom, (std::vector<std::string>{"g1", "g2"}));
                 }},
        KindKeys{"patch", 6, {{"sketch", R"("s")", "a string", kReq}, {"regions", "[0, 1]", "a sequence", kOpt}}, {}},
        KindKeys{"stitch",
                 7,
                 {{"bodies", "[2, 0]", "a sequence", kReq}, {"tolerance", "0.5", "f64", kOpt}},
                 [](const Kind& k) { EXPECT_EQ(as<Stitch>(k).tolerance, 0.5); }},
        KindKeys{"pipe",
                 8,
                 {{"path", kPath, "struct PathRef", kReq},
                  {"diameter", "20", "f64", kReq},
                  {"thickness", "2", "f64", kOpt},
                  {"operation", R"("cut")", "string or map", kOpt},
                  {"body", "0", "usize", kOpt}},
                 [](const Kind& k) { EXPECT_EQ(as<Pipe>(k).thickness, 2.0); }},
        KindKeys{"coil",
                 9,
                 {{"sketch", R"("s")", "a string", kReq},
                  {"regions", "[0]", "a sequence", kOpt},
                  {"axis", R"("g1")", "a string", kReq},
                  {"pitch", "10", "f64", kReq},
                  {"turns", "5", "f64", kReq},
                  {"clockwise", "true", "a boolean", kOpt},
                  {"reverse", "true", "a boolean", kOpt},
                  {"operation", R"("join")", "string or map", kOpt},
                  {"body", "1", "usize", kOpt}},
                 [](const Kind& k) { EXPECT_TRUE(as<Coil>(k).clockwise); }},
        KindKeys{
            "rib",
            10,
            {{"body", "2", "usize", kReq}, {"path", kPath, "struct PathRef", kReq}, {"thickness", "3", "f64", kReq}},
            [](const Kind& k) {
              // Here body is required, whereas revolve, loft and sweep accept a feature without
              // it.
              EXPECT_EQ(as<Rib>(k).body, 2u);
              EXPECT_EQ(as<Rib>(k).path.sketch, "p");
            }},
        KindKeys{"emboss",
                 11,
                 {{"sketch", R"("s")", "a string", kReq},
                  {"regions", "[0]", "a sequence", kOpt},
                  {"depth", "1.5", "f64", kReq},
                  {"engrave", "true", "a boolean", kOpt},
                  {"reverse", "true", "a boolean", kOpt},
                  {"body", "0", "usize", kOpt}},
                 [](const Kind& k) {
                   // Depth is compared exactly: 1.5 has an exact binary form, and where a row uses
                   // a value such as 0.44 both sides are the double nearest to the same decimal.
                   EXPECT_EQ(as<Emboss>(k).depth, 1.5);
                   EXPECT_TRUE(as<Emboss>(k).engrave);
                 }},
        KindKeys{"derive",
                 12,
                 {{"path", R"("/parts/a.korvel")", "a string", kReq}},
                 [](const Kind& k) { EXPECT_EQ(as<Derive>(k).path, "/parts/a.korvel"); }},
        KindKeys{"fillet",
                 13,
                 {{"edges", kEdges, "a sequence", kReq}, {"radius", "2", "f64", kReq}},
                 [](const Kind& k) {
                   // Checks the point of the shared edge text, and the chamfer row checks its
                   // body, so that between them both keys of the element are read back.
                   EXPECT_EQ(as<Fillet>(k).edges.at(0).p, (Vec3{1, 2, 3}));
                 }},
        KindKeys{"chamfer",
                 14,
                 {{"edges", kEdges, "a sequence", kReq}, {"distance", "1", "f64", kReq}},
                 [](const Kind& k) {
                   EXPECT_EQ(as<Chamfer>(k).edges.at(0).body, 1u);
                   EXPECT_EQ(as<Chamfer>(k).distance, 1.0);
                 }},
        KindKeys{"shell", 15, {{"faces", kEdges, "a sequence", kReq}, {"thickness", "2", "f64", kReq}}, {}},
        KindKeys{"draft",
                 16,
                 {{"faces", kEdges, "a sequence", kReq},
                  {"pull", "[0, 0, 1]", "an array of length 3", kReq},
                  {"angle", "3", "f64", kReq},
                  {"fixedOrigin", "[0, 0, 5]", "an array of length 3", kReq},
                  {"fixedNormal", "[0, 1, 0]", "an array of length 3", kReq}},
                 [](const Kind& k) {
                   const auto& d = as<Draft>(k);
                   // The three arrays have the same form but different values, (0, 0, 1), (0, 0,
                   // 5) and (0, 1, 0), so fields filled from each other's keys would fail here.
                   EXPECT_EQ(d.pull, (Vec3{0, 0, 1}));
                   EXPECT_EQ(d.fixedOrigin, (Vec3{0, 0, 5}));
                   EXPECT_EQ(d.fixedNormal, (Vec3{0, 1, 0}));
                 }},
        KindKeys{"thread",
                 17,
                 {{"body", "0", "usize", kReq},
                  {"origin", "[0, 0, 0]", "an array of length 3", kReq},
                  {"axis", "[0, 0, 1]", "an array of length 3", kReq},
                  {"radius", "4", "f64", kReq},
                  {"pitch", "1.25", "f64", kReq},
                  {"length", "10", "f64", kReq},
                  {"external", "false", "a boolean", kOpt},
                  {"modeled", "true", "a boolean", kOpt}},
                 [](const Kind& k) { EXPECT_FALSE(as<Thread>(k).external); }},
        KindKeys{"split",
                 18,
                 {{"body", "0", "usize", kReq},
                  {"origin", "[0, 0, 0]", "an array of length 3", kReq},
                  {"normal", "[1, 0, 0]", "an array of length 3", kReq},
                  {"keep", R"("negative")", "a string", kOpt}},
                 [](const Kind& k) { EXPECT_EQ(as<Split>(k).keep, "negative"); }},
        KindKeys{"combine",
                 19,
                 {{"base", "0", "usize", kReq},
                  {"tools", "[1, 2]", "a sequence", kReq},
                  {"operation", R"("cut")", "string or map", kReq},
                  {"keepTools", "true", "a boolean", kOpt}},
                 [](const Kind& k) { EXPECT_TRUE(as<Combine>(k).keepTools); }},
        KindKeys{"moveBody",
                 20,
                 {{"body", "1", "usize", kReq},
                  {"translate", "[1, 2, 3]", "an array of length 3", kOpt},
                  {"rotateAxis", "[0, 0, 1]", "an array of length 3", kOpt},
                  {"rotateOrigin", "[5, 0, 0]", "an array of length 3", kOpt},
                  {"angle", "90", "f64", kOpt},
                  {"copy", "true", "a boolean", kOpt}},
                 [](const Kind& k) {
                   const auto& m = as<MoveBody>(k);
                   // The offsets (1, 2, 3) and (5, 0, 0) differ from each other and from the axis
                   // (0, 0, 1), which exposes a mix-up among the three optional arrays.
                   EXPECT_EQ(m.translate, (Vec3{1, 2, 3}));
                   EXPECT_EQ(m.rotateOrigin, (Vec3{5, 0, 0}));
                   EXPECT_TRUE(m.copy);
                 }},
        KindKeys{"thicken",
                 21,
                 {{"faces", kEdges, "a sequence", kOpt},
                  {"body", "2", "usize", kOpt},
                  {"distance", "-1", "f64", kReq},
                  {"mode", R"("body")", "a string", kOpt}},
                 [](const Kind& k) {
                   // A negative distance must read and keep its sign.
                   EXPECT_EQ(as<Thicken>(k).distance, -1.0);
                   // The word "body" is the value of mode here and has nothing to do with the key
                   // body, which holds 2 in the same row.
                   EXPECT_EQ(as<Thicken>(k).mode, "body");
                 }},
        KindKeys{"deleteFace", 22, {{"faces", kEdges, "a sequence", kReq}}, {}},
        KindKeys{"hole",
                 23,
                 {{"body", "0", "usize", kReq},
                  {"sketch", R"("s")", "a string", kOpt},
                  // Empty, so that either of the two parallel lists may be left out alone.
                  {"positions", "[]", "a sequence", kOpt},
                  {"positionNames", "[]", "a sequence", kOpt},
                  {"positionIds", "[]", "a sequence", kOpt},
                  {"normal", "[0, 0, 1]", "an array of length 3", kReq},
                  {"diameter", "6.6", "f64", kReq},
                  {"depth", "5", "f64", kReq},
                  {"through", "true", "a boolean", kOpt},
                  {"holeType", R"("countersink")", "a string", kOpt},
                  {"cbDiameter", "11", "f64", kOpt},
                  {"cbDepth", "6", "f64", kOpt},
                  {"csDiameter", "12", "f64", kOpt},
                  {"csAngle", "82", "f64", kOpt},
                  {"drillPoint", "true", "a boolean", kOpt},
                  {"tap", R"({"pitch": 1, "length": 4, "modeled": true})", "struct Tap", kOpt}},
                 [](const Kind& k) {
                   const auto& h = as<Hole>(k);
                   // Compared with a filled optional, so an absent sketch would fail instead of
                   // passing as an empty string.
                   EXPECT_EQ(h.sketch, std::optional<std::string>{"s"});
                   EXPECT_EQ(h.csAngle, 82.0);
                   // The tap is a record nested in the feature, so these two lines show that its
                   // own keys are read as well. Its length is written as the integer 4 and
                   // compared as 4.0.
                   EXPECT_EQ(h.tap->length, 4.0);
                   EXPECT_TRUE(h.tap->modeled);
                 }},
        KindKeys{"mirror",
                 24,
                 {{"body", "0", "usize", kReq},
                  {"origin", "[0, 0, 0]", "an array of length 3", kReq},
                  {"normal", "[1, 0, 0]", "an array of length 3", kReq},
                  {"merge", "false", "a boolean", kOpt},
                  {"features", R"(["e1"])", "a sequence", kOpt}},
                 [](const Kind& k) { EXPECT_FALSE(as<Mirror>(k).merge); }},
        KindKeys{"patternRect",
                 25,
                 {{"body", "0", "usize", kReq},
                  {"features", R"(["e1", "e2"])", "a sequence", kOpt},
                  {"dir1", "[1, 0, 0]", "an array of length 3", kReq},
                  {"count1", "3", "usize", kReq},
                  {"spacing1", "20", "f64", kReq},
                  {"dir2", "[0, 1, 0]", "an array of length 3", kOpt},
                  {"count2", "2", "usize", kOpt},
                  {"spacing2", "15", "f64", kOpt}},
                 [](const Kind& k) {
                   const auto& p = as<PatternRect>(k);
                   // The outer braces build the optional and the inner ones the vector, so the
                   // comparison fails both for a missing direction and for a wrong one.
                   EXPECT_EQ(p.dir2, (std::optional<Vec3>{Vec3{0, 1, 0}}));
                   // A count of 2 and a spacing of 15 differ from the first direction's 3 and 20,
                   // so values taken from count1 or spacing1 would be noticed.
                   EXPECT_EQ(p.count2, 2u);
                   EXPECT_EQ(p.spacing2, 15.0);
                 }},
        KindKeys{"patternCirc",
                 26,
                 {{"body", "1", "usize", kReq},
                  {"features", R"(["e1"])", "a sequence", kOpt},
                  {"origin", "[0, 0, 0]", "an array of length 3", kReq},
                  {"axis", "[0, 0, 1]", "an array of length 3", kReq},
                  {"count", "6", "usize", kReq},
                  {"angle", "360", "f64", kReq}},
                 [](const Kind& k) {
                   const auto& p = as<PatternCirc>(k);
                   EXPECT_EQ(p.body, 1u);
                   EXPECT_EQ(p.features, (std::vector<std::string>{"e1"}));
                   EXPECT_EQ(p.count, 6u);
                   // A full turn is kept as 360 and not reduced to 0.
                   EXPECT_EQ(p.angle, 360.0);
                 }},
        KindKeys{"patternSketch",
                 27,
                 {{"body", "0", "usize", kReq},
                  {"features", R"(["e1"])", "a sequence", kOpt},
                  {"sketch", R"("s2")", "a string", kReq}},
                 [](const Kind& k) { EXPECT_EQ(as<PatternSketch>(k).sketch, "s2"); }},
        KindKeys{"import", 28, {{"path", R"("/a.step")", "a string", kReq}}, {}},
        KindKeys{"meshSolid",
                 29,
                 {{"mesh", R"("scan1")", "a string", kReq}},
                 [](const Kind& k) { EXPECT_EQ(as<MeshSolid>(k).mesh, "scan1"); }},
        KindKeys{"form",
                 30,
                 {{"verts", "[[0, 0, 0], [1, 0, 0], [0, 1, 0]]", "a sequence", kReq},
                  {"faces", "[[0, 1, 2]]", "a sequence", kReq},
                  {"creases", "[[3, 1]]", "a sequence", kOpt}},
                 [](const Kind& k) {
                   // The pair keeps its written order, 3 before 1, and is not sorted.
                   EXPECT_EQ(as<Form>(k).creases.at(0), (IndexPair{3, 1}));
                 }},
        KindKeys{"smFace",
                 31,
                 {{"sketch", R"("s")", "a string", kReq},
                  {"regions", "[0]", "a sequence", kOpt},
                  {"thickness", "2", "f64", kReq},
                  {"bendRadius", "2", "f64", kReq},
                  {"kFactor", "0.44", "f64", kReq},
                  {"reverse", "true", "a boolean", kOpt}},
                 [](const Kind& k) { EXPECT_EQ(as<SmFace>(k).kFactor, 0.44); }},
        KindKeys{"smFlange",
                 32,
                 {{"edge", R"({"body": 0, "p": [1, 2, 3], "d": [1, 0, 0]})", "struct SubRef", kReq},
                  {"angle", "90", "f64", kReq},
                  {"length", "20", "f64", kReq},
                  {"bendRadius", "3", "f64", kOpt}},
                 [](const Kind& k) {
                   const auto& f = as<SmFlange>(k);
                   // The edge is a single record here, not a list as in fillet, and it carries the
                   // optional d, which kEdges leaves out.
                   EXPECT_EQ(f.edge.d, (std::optional<Vec3>{Vec3{1, 0, 0}}));
                   // The type is spelled out to show that the field itself is optional: an absent
                   // radius would stay empty and fail this comparison.
                   EXPECT_EQ(f.bendRadius, std::optional<double>{3.0});
                 }},
        KindKeys{"smContour",
                 33,
                 {{"path", kPath, "struct PathRef", kReq},
                  {"width", "40", "f64", kReq},
                  {"thickness", "2", "f64", kReq},
                  {"bendRadius", "1", "f64", kReq},
                  {"kFactor", "0.4", "f64", kReq},
                  {"flip", "true", "a boolean", kOpt}},
                 [](const Kind& k) {
                   EXPECT_EQ(as<SmContour>(k).width, 40.0);
                   EXPECT_TRUE(as<SmContour>(k).flip);
                 }},
        KindKeys{"smLoft",
                 34,
                 {{"path", kPath, "struct PathRef", kReq},
                  {"path2", R"(["q"])", "struct PathRef", kReq},
                  {"mids", R"([{"sketch": "m"}])", "a sequence", kOpt},
                  {"thickness", "1", "f64", kReq},
                  {"flip", "true", "a boolean", kOpt}},
                 [](const Kind& k) { EXPECT_EQ(as<SmLoft>(k).mids.at(0).sketch, "m"); }},
        KindKeys{"smCut",
                 35,
                 {{"sketch", R"("s")", "a string", kReq}, {"regions", "[1]", "a sequence", kOpt}},
                 [](const Kind& k) { EXPECT_EQ(as<SmCut>(k).regions, (std::vector<Index>{1})); }},
        KindKeys{"workPlane",
                 36,
                 {{"baseSrc", R"({"el": "face", "body": 0, "p": [0, 0, 0]})", "struct GeoSrc", kOpt},
                  {"axisSrc", R"(["edge"])", "struct GeoSrc", kOpt}},
                 [](const Kind& k) { EXPECT_EQ(as<WorkPlane>(k).axisSrc->el, "edge"); }},
        KindKeys{"workAxis", 37, {{"refs", R"([{}, {"src": {"el": "vertex"}}])", "a sequence", kOpt}}, {}},
        KindKeys{"workPoint", 38, {}, {}}, KindKeys{"ucs", 39, {}, {}}),
    [](const auto& info) { return std::string(info.param.tag); });

// A nested record: where it is carried in a feature, and its keys in declaration order.
struct RecordKeys {
  // Appears in the expected messages as "struct" followed by this name, so it must match what the
  // reader reports, and it also serves as the test name suffix.
  const char* name;
  // Has to contain the type and the other required keys of the carrying feature, or their absence
  // would be reported in place of the fault under test. It ends right where the record's value
  // begins.
  std::string before;  // the feature's parameters up to the record
  // Closes the brackets that the text before the record opened. For SegDef these are "[{"loops":
  // [[" in front and "]]}]" behind; it is empty when the record is a direct value of the feature.
  std::string after;   // and after it
  std::vector<Key> keys;
  // How many of the keys the positional form holds, from the first (all when not given).
  std::size_t positional = SIZE_MAX;
};

// Serves the same purpose as the overload for KindKeys, which does not accept this type.
void PrintTo(const RecordKeys& r, std::ostream* os) { *os << r.name; }

// The value is a complete JSON value with its own braces, brackets or quotes. The result is a
// feature's parameters, ready for read_error.
std::string carried(const RecordKeys& r, const std::string& value) { return r.before + value + r.after; }

class RecordKeySet : public ::testing::TestWithParam<RecordKeys> {};

TEST_P(RecordKeySet, KeysAreNamedOnceWithOneFormAndRequiredInOrder) {
  const RecordKeys& r = GetParam();
  // The untouched record must read first; otherwise the errors expected below could come from a
  // bad good value or from the text around the record.
  EXPECT_EQ(read_error(carried(r, "{" + members(r.keys) + "}")), "read");
  // The builder adds the braces because check_key_set hands over bare members. However deep the
  // record sits, its faults are still expected at the closing brace of the feature.
  check_key_set(r.keys, [&](const std::string& m) { return carried(r, "{" + m + "}"); });
}

// The positional form: the fields in declaration order, trailing fields with a value when absent left off,
// one element too many refused, and a list that ends before a required field refused.
TEST_P(RecordKeySet, PositionalFormTakesTheFieldsInOrder) {
  const RecordKeys& r = GetParam();
  // The default of SIZE_MAX yields to the number of keys. SubRef sets 3 for its four keys: name
  // can be given by key but has no place in the list.
  const std::size_t m = std::min(r.keys.size(), r.positional);
  // The messages use the singular for one element, which applies to SketchLinks, EntityLink,
  // WorkRef and Region.
  const std::string with_m = std::to_string(m) + (m == 1 ? " element" : " elements");
  // Being a position and not a count of required fields, this also covers an optional field placed
  // before a required one, which a list could not skip. SubRef needs 2, Geom 2 of its 12, and
  // SketchLinks 0, so an empty list reads there.
  std::size_t needed = 0;  // elements up to and including the last required field
  for (std::size_t i = 0; i < m; ++i)
    if (r.keys[i].required) needed = i + 1;
  // Runs from the empty list to one element more than the form holds, so each length on both sides
  // of the two limits is tried.
  for (std::size_t n = 0; n <= m + 1; ++n) {
    SCOPED_TRACE(n);
    std::string list;
    // Elements within the form use the good values in order. The extra one is a plain 0, whose
    // form does not matter because the length itself is refused.
    for (std::size_t i = 0; i < n; ++i) list += std::string(i ? ", " : "") + (i < m ? r.keys[i].good : "0");
    // For SubRef, with 3 places of which 2 are needed, lengths 2 and 3 read. Length 1 gives
    // "invalid length 1, expected struct SubRef with 3 elements", and length 4 gives "invalid
    // length 4, expected 3 elements in sequence": the wording differs between too short and too
    // long.
    std::string expected = "read";
    if (n > m)
      expected = "invalid length " + std::to_string(n) + ", expected " + with_m + " in sequence";
    else if (n < needed)
      expected = "invalid length " + std::to_string(n) + ", expected struct " + r.name + " with " + with_m;
    EXPECT_EQ(read_error(carried(r, "[" + list + "]")), expected);
  }
  // A value that is neither an object nor a list is refused as a wrong type, and the message names
  // the record instead of listing the two accepted forms.
  EXPECT_EQ(read_error(carried(r, R"("text")")),
            std::string("invalid type: string \"text\", expected struct ") + r.name);
}

// Good values for the keys that expect an array of length 3 or, with the next constant, of length
// 2.
const char* const kV3 = "[1, 2, 3]";
const char* const kV2 = "[1, 2]";
// The start of a sketch feature, with its required plane in list form and a trailing comma so that
// the record's key can follow directly. It is a std::string because the rows join it to literals
// with +, which two character pointers do not allow. Defined before the rows, it is also
// initialised before them.
const std::string kSketchPlane = R"("type": "sketch", "plane": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], )";

// Each row sets a record inside a feature that is otherwise complete: Tap, for example, is carried
// by a hole with its body, normal, diameter and depth. Keys must be listed in declaration order
// because the positional test turns that order directly into list elements. An optional key needs
// a good value too, as it fills its place in the longer lists.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordKeySet,
    ::testing::Values(
        RecordKeys{"PlaneDef",
                   R"("type": "sketch", "plane": )",
                   "",
                   {{"origin", kV3, "an array of length 3", kReq},
                    {"xDir", "[1, 0, 0]", "an array of length 3", kReq},
                    {"normal", "[0, 0, 1]", "an array of length 3", kReq}}},
        RecordKeys{"Attach",
                   kSketchPlane + R"("attach": )",
                   "",
                   {{"point", kV3, "an array of length 3", kReq},
                    {"normal", "[0, 0, 1]", "an array of length 3", kReq},
                    {"offset", "2.5", "f64", kOpt}}},
        RecordKeys{
            "Tap",
            R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 5, "depth": 5, "tap": )",
            "",
            {{"pitch", "1.25", "f64", kReq}, {"length", "4", "f64", kOpt}, {"modeled", "true", "a boolean", kOpt}}},
        RecordKeys{"SubRef",
                   R"("type": "fillet", "radius": 1, "edges": [)",
                   "]",
                   {{"body", "0", "usize", kReq},
                    {"p", kV3, "an array of length 3", kReq},
                    {"d", "[0, 0, 1]", "an array of length 3", kOpt},
                    {"name", R"("e1:end")", "a string", kOpt}},
                   3},
        RecordKeys{"GeoSrc",
                   R"("type": "workPlane", "baseSrc": )",
                   "",
                   {{"el", R"("edge")", "a string", kReq},
                    {"body", "0", "usize", kOpt},
                    {"p", kV3, "an array of length 3", kOpt},
                    {"d", "[0, 0, 1]", "an array of length 3", kOpt}}},
        RecordKeys{"SketchLinks", kSketchPlane + R"("sketch": )", "", {{"entities", "[{}]", "a sequence", kOpt}}},
        RecordKeys{"EntityLink",
                   kSketchPlane + R"("sketch": {"entities": [)",
                   "]}",
                   {{"srcM", R"({"el": "vertex", "p": [0, 0, 0]})", "struct GeoSrc", kOpt}}},
        RecordKeys{
            "WorkRef", R"("type": "workAxis", "refs": [)", "]", {{"src", R"({"el": "face"})", "struct GeoSrc", kOpt}}},
        RecordKeys{"PathRef",
                   R"("type": "sweep", "sketch": "s", "path": )",
                   "",
                   {{"sketch", R"("p")", "a string", kReq}, {"geom", R"(["g1"])", "a sequence", kOpt}}},
        RecordKeys{"Section",
                   R"("type": "loft", "sections": [)",
                   "]",
                   {{"sketch", R"("s")", "a string", kReq},
                    {"region", "1", "usize", kOpt},
                    {"curves", R"(["g1"])", "a sequence", kOpt}}},
        RecordKeys{"Geom",
                   kSketchPlane + R"("geom": [)",
                   "]",
                   {{"id", R"("g1")", "a string", kReq},
                    {"k", R"("arc")", "a string", kReq},
                    {"a", kV2, "an array of length 2", kOpt},
                    {"b", kV2, "an array of length 2", kOpt},
                    {"c", kV2, "an array of length 2", kOpt},
                    {"r", "5", "f64", kOpt},
                    {"r2", "2", "f64", kOpt},
                    {"rot", "0.5", "f64", kOpt},
                    {"pts", "[[0, 0], [1, 1]]", "a sequence", kOpt},
                    {"poles", "[]", "a sequence", kOpt},
                    {"construction", "true", "a boolean", kOpt},
                    {"center", "true", "a boolean", kOpt}}},
        RecordKeys{"SegDef",
                   kSketchPlane + R"("regions": [{"loops": [[)",
                   "]]}]",
                   {{"k", R"("arc")", "a string", kReq},
                    {"a", kV2, "an array of length 2", kOpt},
                    {"b", kV2, "an array of length 2", kOpt},
                    {"m", kV2, "an array of length 2", kOpt},
                    {"c", kV2, "an array of length 2", kOpt},
                    {"r", "5", "f64", kOpt},
                    {"r2", "2", "f64", kOpt},
                    {"rot", "0.5", "f64", kOpt},
                    {"pts", "[[0, 0], [1, 1]]", "a sequence", kOpt},
                    {"poles", "[]", "a sequence", kOpt}}},
        RecordKeys{"Region",
                   kSketchPlane + R"("regions": [)",
                   "]",
                   {{"loops", R"([[{"k": "circle", "c": [0, 0], "r": 5}]])", "a sequence", kReq}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
