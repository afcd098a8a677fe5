// The records of every kind: required keys, values when absent, value forms and their faults.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kind_case.h"

namespace korvel {
namespace {

using test::as;
using test::KindCase;

// Expected value for the three vectors of a moveBody record that leaves them out; MoveBodyDefaults
// compares translate, rotateAxis and rotateOrigin with it.
const Vec3 kZero{0, 0, 0};

// Fixture without state of its own. A row becomes a test through the parameter, so a new case is
// added as a KindCase in one of the ROWS lists below and needs no test body.
class KindRecord : public ::testing::TestWithParam<KindCase> {};
// Hands the row to the shared runner. A KindCase holds a name, the keys of a record without the
// outer braces, the expected error text or nullptr, and a check on the Kind that was read. Rows
// that expect an error pass {} for the check, since there is no value to look at; rows with
// nullptr pass a lambda.
TEST_P(KindRecord, ReadsOrFails) { test::run_kind_case(GetParam()); }

// Registers one named group of rows for KindRecord. The list has to be variadic: braces do not
// protect commas from the preprocessor, so a single KindCase arrives as several macro arguments
// and __VA_ARGS__ joins them again. The lambda makes the row's name part of the test name in place
// of a running number, so names must be unique within a group and use characters that GoogleTest
// accepts in a test name.
#define ROWS(suite, ...)                                                      \
  INSTANTIATE_TEST_SUITE_P(suite, KindRecord, ::testing::Values(__VA_ARGS__), \
                           [](const auto& info) { return std::string(info.param.name); })

// A plane may be a map with origin, xDir and normal or a plain list of the three in that order. In
// SketchPlaneTwice the first value, 1, is refused as it is read, so the second plane is not
// reached and no duplicate is reported. The workPoint and ucs rows can compare nothing but
// k.index(); the numbers 38 and 39 depend on the order of the kinds and appear again in
// FrontEndKeys. The repeated origin of ucs passes because a skipped key is not checked for
// duplicates.
ROWS(SketchKinds,
     KindCase{"SketchPlaneOnly",
              R"("type": "sketch", "plane": {"origin": [0, 0, 0], "xDir": [1, 0, 0], "normal": [0, 0, 1]})", nullptr,
              [](const Kind& k) {
                // With the plane as the sole key besides the type, the lists come out empty and
                // the optional members come out as none. The difference matters for null:
                // SketchNullsAreNone accepts it for attach and sketch, while SketchGeomNull
                // refuses it for the list geom.
                const auto& s = as<Sketch>(k);
                // The extra parentheses around the braced value are needed here and in the similar
                // checks below: EXPECT_EQ is a macro, and the commas inside Vec3{0, 0, 1} would
                // otherwise split it into further arguments. Index{3} has no comma and goes
                // without them.
                EXPECT_EQ(s.plane.normal, (Vec3{0, 0, 1}));
                EXPECT_FALSE(s.attach.has_value());
                EXPECT_TRUE(s.geom.empty());
                EXPECT_TRUE(s.regions.empty());
                EXPECT_FALSE(s.sketch.has_value());
              }},
     KindCase{"SketchNullsAreNone",
              R"("type": "sketch", "plane": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "attach": null, "sketch": null)",
              nullptr, [](const Kind& k) { EXPECT_FALSE(as<Sketch>(k).attach || as<Sketch>(k).sketch); }},
     KindCase{"SketchGeomNull",
              R"("type": "sketch", "plane": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "geom": null)",
              "invalid type: null, expected a sequence",
              {}},
     KindCase{"SketchWithoutPlane", R"("type": "sketch", "geom": [])", "missing field `plane`", {}},
     KindCase{"SketchPlaneTwice",
              R"("type": "sketch", "plane": 1, "plane": 2)",
              "invalid type: integer `1`, expected struct PlaneDef",
              {}},
     KindCase{"SketchEditableSketchLinks",
              R"("type": "sketch", "onPlane": "w", "hidden": true, "plane": [[0, 0, 0], [1, 0, 0], [0, 0, 1]],
                 "sketch": {"points": [{"id": "p"}], "constraints": [{"kind": "fix"}],
                            "entities": [{"id": "e1", "kind": "line"}, {"id": "e2", "srcM": {"el": "edge", "body": 1, "p": [1, 2, 3], "at": "mid"}}]})",
              nullptr,
              [](const Kind& k) {
                // The links record also carries points, constraints and an entity kind, and the
                // source reference carries at; none of them hinders the read. The entities are
                // what this check looks at, one without srcM and one with it.
                const auto& links = as<Sketch>(k).sketch;
                ASSERT_TRUE(links.has_value());
                // ASSERT rather than EXPECT, because it leaves the check at once: with fewer than
                // two entities the index accesses below would run past the end of the vector.
                ASSERT_EQ(links->entities.size(), 2u);
                EXPECT_FALSE(links->entities[0].srcM.has_value());
                ASSERT_TRUE(links->entities[1].srcM.has_value());
                EXPECT_EQ(links->entities[1].srcM->el, "edge");
                // The reference gives body as 1. The key may also be absent, as the refs in
                // WorkAxisRefs show, where a src with nothing but el is read without a fault.
                EXPECT_EQ(links->entities[1].srcM->body, Index{1});
              }},
     KindCase{"Sketch3dEmpty", R"("type": "sketch3d", "points": [])", nullptr,
              [](const Kind& k) { EXPECT_TRUE(as<Sketch3d>(k).points.empty()); }},
     KindCase{"Sketch3dShortPoint",
              R"("type": "sketch3d", "points": [[0, 0, 0], [10, 0]])",
              "invalid length 2, expected an array of length 3",
              {}},
     KindCase{"Sketch3dWithoutPoints", R"("type": "sketch3d", "constraints": [])", "missing field `points`", {}},
     KindCase{"WorkPointIgnoresKeys", R"("type": "workPoint", "point": [1, 2, 3], "hidden": true)", nullptr,
              [](const Kind& k) { EXPECT_EQ(k.index(), 38u); }},
     KindCase{"UcsIgnoresKeys", R"("type": "ucs", "origin": "anything", "origin": null)", nullptr,
              [](const Kind& k) { EXPECT_EQ(k.index(), 39u); }});

// Faults of an extrude come in a fixed order: with both required keys absent, sketch is named
// before distance, and through does not lift the need for a distance. For body,
// 18446744073709551615 (2^64 - 1) is the largest index. One more no longer fits an unsigned 64-bit
// integer, is taken as the floating point number 1.8446744073709552e19 and fails on its type, not
// on its range. A repeated key is a fault even when both values are equal, as with distance 10 and
// 10.
ROWS(ExtrudeRevolve,
     KindCase{"ExtrudeDefaults", R"("type": "extrude", "sketch": "s1", "distance": 10)", nullptr,
              [](const Kind& k) {
                const auto& e = as<Extrude>(k);
                // Sketch and distance are the two keys given, so the checks from here on pin down
                // the value of an absent key. Changing one of these defaults changes the meaning
                // of stored records that leave the key out.
                EXPECT_TRUE(e.regions.empty());
                EXPECT_EQ(e.distance2, 0.0);
                EXPECT_EQ(e.direction, "one");
                EXPECT_FALSE(e.through || e.reverse || e.surface);
                EXPECT_EQ(e.operation, Op::New);
                // An absent body is none and not index 0, so a record that names the first body
                // can be told from one that names no body. ExtrudeBodyNull expects the same result
                // for an explicit null.
                EXPECT_FALSE(e.body.has_value());
                EXPECT_EQ(e.taper, 0.0);
                EXPECT_TRUE(e.curves.empty());
              }},
     KindCase{"ExtrudeEveryKey",
              R"("type": "extrude", "name": "E", "sketch": "s", "regions": [0, 2], "distance": 1.5, "distance2": -2e1,
                 "direction": "sideways", "through": true, "reverse": true, "operation": "cut", "body": 3, "taper": 5,
                 "surface": true, "curves": ["a", "b"], "hidden": {"stale": [1]})",
              nullptr,
              [](const Kind& k) {
                // The optional keys carry values that differ from the defaults checked in the row
                // above, such as cut against New and taper 5 against 0, so a key that was not read
                // would show up. The hidden key holds a nested map with a list, which must be
                // skipped as a whole.
                const auto& e = as<Extrude>(k);
                EXPECT_EQ(e.regions, (std::vector<Index>{0, 2}));
                EXPECT_EQ(e.distance, 1.5);
                // The text -2e1 has an exponent but no fraction and reads as -20. Negative values
                // pass at this stage; the sign is not checked by the reader.
                EXPECT_EQ(e.distance2, -20.0);
                // The direction is kept as plain text and not matched against a list of known
                // words, so an unknown one gets through the read and has to be dealt with by
                // whoever uses the record.
                EXPECT_EQ(e.direction, "sideways");
                EXPECT_TRUE(e.through && e.reverse && e.surface);
                EXPECT_EQ(e.operation, Op::Cut);
                // The member is optional and is compared directly with a value. An empty optional
                // is unequal to a value, so this checks presence and number at once and needs no
                // has_value() before it.
                EXPECT_EQ(e.body, Index{3});
                EXPECT_EQ(e.taper, 5.0);
                EXPECT_EQ(e.curves, (std::vector<std::string>{"a", "b"}));
              }},
     KindCase{"ExtrudeMissingBoth", R"("type": "extrude", "through": true)", "missing field `sketch`", {}},
     KindCase{"ExtrudeMissingDistance",
              R"("type": "extrude", "sketch": "s", "through": true)",
              "missing field `distance`",
              {}},
     KindCase{"ExtrudeDistanceText",
              R"("type": "extrude", "sketch": "s", "distance": "10")",
              "invalid type: string \"10\", expected f64",
              {}},
     KindCase{"ExtrudeDistanceTwiceEqual",
              R"("type": "extrude", "sketch": "s", "distance": 10, "distance": 10)",
              "duplicate field `distance`",
              {}},
     KindCase{"ExtrudeThroughInteger",
              R"("type": "extrude", "sketch": "s", "distance": 1, "through": 1)",
              "invalid type: integer `1`, expected a boolean",
              {}},
     KindCase{"ExtrudeRegionsNull",
              R"("type": "extrude", "sketch": "s", "distance": 1, "regions": null)",
              "invalid type: null, expected a sequence",
              {}},
     KindCase{"ExtrudeRegionFloat",
              R"("type": "extrude", "sketch": "s", "distance": 1, "regions": [0.0])",
              "invalid type: floating point `0.0`, expected usize",
              {}},
     KindCase{"ExtrudeBodyNegative",
              R"("type": "extrude", "sketch": "s", "distance": 1, "body": -1)",
              "invalid value: integer `-1`, expected usize",
              {}},
     KindCase{"ExtrudeBodyNull", R"("type": "extrude", "sketch": "s", "distance": 1, "body": null)", nullptr,
              [](const Kind& k) { EXPECT_FALSE(as<Extrude>(k).body.has_value()); }},
     KindCase{"ExtrudeBodyHuge", R"("type": "extrude", "sketch": "s", "distance": 1, "body": 18446744073709551615)",
              nullptr, [](const Kind& k) { EXPECT_EQ(as<Extrude>(k).body, Index{18446744073709551615ull}); }},
     KindCase{"ExtrudeBodyBeyond64Bits",
              R"("type": "extrude", "sketch": "s", "distance": 1, "body": 18446744073709551616)",
              "invalid type: floating point `1.8446744073709552e19`, expected usize",
              {}},
     KindCase{"ExtrudeDirectionNull",
              R"("type": "extrude", "sketch": "s", "distance": 1, "direction": null)",
              "invalid type: null, expected a string",
              {}},
     KindCase{"ExtrudeCurvesNull",
              R"("type": "extrude", "sketch": "s", "distance": 1, "curves": null)",
              "invalid type: null, expected a sequence",
              {}},
     KindCase{"RevolveMissingAll", R"("type": "revolve")", "missing field `sketch`", {}},
     KindCase{"RevolveMissingAxis", R"("type": "revolve", "sketch": "s")", "missing field `axis`", {}},
     KindCase{"RevolveMissingAngle", R"("type": "revolve", "sketch": "s", "axis": "")", "missing field `angle`", {}},
     KindCase{"RevolveDefaults", R"("type": "revolve", "sketch": "s", "axis": "", "angle": 360)", nullptr,
              [](const Kind& k) {
                // The three rows before this one add a key at a time and show the order in which
                // absent keys are named: sketch, then axis, then angle. This row supplies the
                // three and so reaches the defaults.
                const auto& r = as<Revolve>(k);
                EXPECT_EQ(r.axis, "");
                EXPECT_EQ(r.angle, 360.0);
                EXPECT_FALSE(r.reverse || r.surface);
                EXPECT_EQ(r.operation, Op::New);
                EXPECT_FALSE(r.body.has_value());
                // Two lists are joined in one expectation, so a failure tells that one of them is
                // not empty but not which.
                EXPECT_TRUE(r.regions.empty() && r.curves.empty());
              }});

// A fault inside a nested record has the same text as one in the outer record:
// LoftSectionWithoutSketch and SweepWithoutSketch both expect a missing `sketch`, the first within
// a section, the second in the sweep itself. The sketch inside the path of a sweep does not stand
// in for the sweep's own. A path may not be shortened to bare text either; "s2" is refused where a
// PathRef is expected.
ROWS(LoftSweepPatchStitch,
     KindCase{"StitchDefaults", R"("type": "stitch", "bodies": [2, 0])", nullptr,
              [](const Kind& k) {
                // The indices keep the order in which they were written. A reader that sorted them
                // would turn [2, 0] into [0, 2] and fail here.
                EXPECT_EQ(as<Stitch>(k).bodies, (std::vector<Index>{2, 0}));
                // This value stands for an absent key alone. StitchToleranceNull shows that a null
                // tolerance is a type fault and does not fall back to 0.01.
                EXPECT_EQ(as<Stitch>(k).tolerance, 0.01);
              }},
     KindCase{"StitchWithoutBodies", R"("type": "stitch")", "missing field `bodies`", {}},
     KindCase{"StitchNegativeBody",
              R"("type": "stitch", "bodies": [1, -2])",
              "invalid value: integer `-2`, expected usize",
              {}},
     KindCase{"StitchToleranceNull",
              R"("type": "stitch", "bodies": [], "tolerance": null)",
              "invalid type: null, expected f64",
              {}},
     KindCase{"LoftEmptySections", R"("type": "loft", "sections": [])", nullptr,
              [](const Kind& k) {
                // A required list has to be present but may be empty; the number of sections is
                // not judged while reading. Code that uses a loft must therefore expect zero
                // sections.
                const auto& l = as<Loft>(k);
                EXPECT_TRUE(l.sections.empty());
                EXPECT_FALSE(l.ruled || l.surface);
                EXPECT_EQ(l.operation, Op::New);
              }},
     KindCase{
         "LoftSectionDefaults",
         R"("type": "loft", "sections": [{"sketch": "s1"}, {"sketch": "s2", "region": 1}], "curves": 1, "body": null)",
         nullptr,
         [](const Kind& k) {
           // The outer record of this row also has "curves": 1 and "body": null. The number would
           // be refused if a loft had a list of that name, but curves belongs to the sections, so
           // at the outer level it is skipped like an unknown key.
           const auto& s = as<Loft>(k).sections;
           // Stops the check before the index accesses if a section was lost.
           ASSERT_EQ(s.size(), 2u);
           // The first section gives just its sketch, so its region falls back to 0. The second
           // gives region 1, which shows that the value is taken from the key and is not fixed.
           EXPECT_EQ(s[0].region, 0u);
           EXPECT_TRUE(s[0].curves.empty());
           EXPECT_EQ(s[1].sketch, "s2");
           EXPECT_EQ(s[1].region, 1u);
         }},
     KindCase{"LoftSectionsNull", R"("type": "loft", "sections": null)", "invalid type: null, expected a sequence", {}},
     KindCase{
         "LoftSectionWithoutSketch", R"("type": "loft", "sections": [{"region": 1}])", "missing field `sketch`", {}},
     KindCase{"SweepWithoutPath", R"("type": "sweep", "sketch": "s")", "missing field `path`", {}},
     KindCase{"SweepWithoutSketch", R"("type": "sweep", "path": {"sketch": "p"})", "missing field `sketch`", {}},
     KindCase{"SweepPathText",
              R"("type": "sweep", "sketch": "s", "path": "s2")",
              "invalid type: string \"s2\", expected struct PathRef",
              {}},
     KindCase{"SweepPathDefaults", R"("type": "sweep", "sketch": "s", "path": {"sketch": "p1"})", nullptr,
              [](const Kind& k) {
                // The path names a sketch and no geom, and the list comes out empty instead of
                // failing. PipeDefaults writes the same thing with an explicit "geom": [].
                const auto& s = as<Sweep>(k);
                EXPECT_EQ(s.path.sketch, "p1");
                EXPECT_TRUE(s.path.geom.empty());
                EXPECT_EQ(s.operation, Op::New);
                EXPECT_FALSE(s.surface);
              }},
     KindCase{"PatchDefaults", R"("type": "patch", "sketch": "s1")", nullptr,
              [](const Kind& k) { EXPECT_TRUE(as<Patch>(k).regions.empty()); }},
     KindCase{"PatchWithoutSketch", R"("type": "patch", "regions": [0])", "missing field `sketch`", {}});

// The same null for body has two outcomes. In a pipe body is optional and null reads as none; in a
// rib it is a required index and null is a type fault. The rows also use the list form of a path:
// ["k"] holds the sketch alone, and ["s", ["g"]] adds the geom list as second element.
ROWS(PipeCoilRibEmboss,
     KindCase{"PipeDefaults", R"("type": "pipe", "path": {"sketch": "k", "geom": []}, "diameter": 20)", nullptr,
              [](const Kind& k) {
                const auto& p = as<Pipe>(k);
                EXPECT_EQ(p.diameter, 20.0);
                // An absent thickness reads as the number 0 and not as none, so a record that
                // leaves it out looks the same as one that writes 0.
                EXPECT_EQ(p.thickness, 0.0);
                EXPECT_EQ(p.operation, Op::New);
                EXPECT_FALSE(p.body.has_value());
              }},
     KindCase{"PipeMissing", R"("type": "pipe", "diameter": 20)", "missing field `path`", {}},
     KindCase{"PipeBodyNull", R"("type": "pipe", "path": ["k"], "diameter": 1, "body": null)", nullptr,
              [](const Kind& k) { EXPECT_FALSE(as<Pipe>(k).body.has_value()); }},
     KindCase{"CoilDefaults", R"("type": "coil", "sketch": "s", "axis": "a", "pitch": 10, "turns": 2.5)", nullptr,
              [](const Kind& k) {
                // Turns is a floating point number, so 2.5 is kept as it is, unlike counts such as
                // count1 of a rectangular pattern, which refuse a decimal point. Leaving turns out
                // is a fault, as the next row shows.
                const auto& c = as<Coil>(k);
                EXPECT_EQ(c.turns, 2.5);
                EXPECT_TRUE(c.regions.empty());
                EXPECT_FALSE(c.clockwise || c.reverse);
                EXPECT_EQ(c.operation, Op::New);
              }},
     KindCase{
         "CoilMissingTurns", R"("type": "coil", "sketch": "s", "axis": "a", "pitch": 10)", "missing field `turns`", {}},
     KindCase{"CoilClockwiseNumber",
              R"("type": "coil", "sketch": "s", "axis": "a", "pitch": 1, "turns": 1, "clockwise": 1)",
              "invalid type: integer `1`, expected a boolean",
              {}},
     KindCase{"RibWithoutThickness", R"("type": "rib", "body": 0, "path": ["s"])", "missing field `thickness`", {}},
     KindCase{"RibBodyNull",
              R"("type": "rib", "body": null, "path": ["s"], "thickness": 3)",
              "invalid type: null, expected usize",
              {}},
     KindCase{"RibReads", R"("type": "rib", "body": 1, "path": ["s", ["g"]], "thickness": 3)", nullptr,
              [](const Kind& k) {
                // The path came in list form: the first element becomes the sketch and the second,
                // itself a list, becomes geom. With ["s", ["g"]] geom is expected to hold the one
                // entry g.
                const auto& r = as<Rib>(k);
                EXPECT_EQ(r.body, 1u);
                EXPECT_EQ(r.path.geom, (std::vector<std::string>{"g"}));
              }},
     KindCase{"EmbossIgnoresOperation",
              R"("type": "emboss", "sketch": "s", "depth": 1, "operation": "cut", "body": null)", nullptr,
              [](const Kind& k) {
                // An emboss has no operation key, so "cut" is skipped and does not switch engrave
                // on. The null body reads as none.
                const auto& e = as<Emboss>(k);
                EXPECT_FALSE(e.engrave || e.reverse);
                EXPECT_FALSE(e.body.has_value());
              }},
     KindCase{"EmbossMissingDepth", R"("type": "emboss", "sketch": "s")", "missing field `depth`", {}});

// In the path row the raw literal passes two backslashes, which JSON reads as one; the expected
// value is an ordinary literal, where two backslashes also mean one. The letter case of .STP is
// kept. A single edge reference is not taken for a list of one, so FilletSingleSubRef fails on the
// map. A radius given to a chamfer is an unknown key and does not replace the missing distance.
ROWS(DeriveFilletChamfer,
     KindCase{"DeriveReads", R"("type": "derive", "path": "C:\\parts\\a.STP")", nullptr,
              [](const Kind& k) { EXPECT_EQ(as<Derive>(k).path, "C:\\parts\\a.STP"); }},
     KindCase{"DerivePathNumber", R"("type": "derive", "path": 1)", "invalid type: integer `1`, expected a string", {}},
     KindCase{"FilletEmptyEdges", R"("type": "fillet", "edges": [], "radius": 2)", nullptr,
              [](const Kind& k) { EXPECT_TRUE(as<Fillet>(k).edges.empty()); }},
     KindCase{"FilletWithoutEdges", R"("type": "fillet", "radius": 2)", "missing field `edges`", {}},
     KindCase{"FilletSingleSubRef",
              R"("type": "fillet", "edges": {"body": 0, "p": [0, 0, 0]}, "radius": 2)",
              "invalid type: map, expected a sequence",
              {}},
     KindCase{"FilletRadiusText",
              R"("type": "fillet", "edges": [], "radius": "2")",
              "invalid type: string \"2\", expected f64",
              {}},
     KindCase{"ChamferWithRadius", R"("type": "chamfer", "edges": [], "radius": 1)", "missing field `distance`", {}});

// Key names are matched with their letter case, so "Faces" is an unknown key and faces counts as
// missing. Faults in the keys that are present come before missing ones: ThreadBodyFraction lacks
// the origin, axis and more, yet the error is about 1.5, and DraftPullTwice reports the repeated
// pull although other required keys are absent. An absent key can be reported once the whole
// record has been gone through.
ROWS(
    ShellDraftThread,
    KindCase{"ShellIntegerThickness", R"("type": "shell", "faces": [], "thickness": 2)", nullptr,
             [](const Kind& k) { EXPECT_EQ(as<Shell>(k).thickness, 2.0); }},
    KindCase{"ShellFacesObject",
             R"("type": "shell", "faces": {}, "thickness": 2)",
             "invalid type: map, expected a sequence",
             {}},
    KindCase{"ShellCapitalKey", R"("type": "shell", "Faces": [], "thickness": 2)", "missing field `faces`", {}},
    KindCase{"ShellNoKeys", R"("type": "shell")", "missing field `faces`", {}},
    KindCase{"ShellFacesTwice",
             R"("type": "shell", "faces": [], "faces": [], "thickness": 1)",
             "duplicate field `faces`",
             {}},
    KindCase{"DraftWithoutFixedNormal",
             R"("type": "draft", "faces": [], "pull": [0, 0, 1], "angle": 3, "fixedOrigin": [0, 0, 0], "extra": 1)",
             "missing field `fixedNormal`",
             {}},
    KindCase{
        "DraftPullTwice", R"("type": "draft", "pull": [0, 0, 1], "pull": [0, 0, 1])", "duplicate field `pull`", {}},
    KindCase{
        "ThreadDefaults",
        R"("type": "thread", "body": 1, "origin": [0, 0, 0], "axis": [0, 0, 1], "radius": 4, "pitch": 1.25, "length": 10,
                 "designation": "M8x1.25-6g", "standard": "iso", "size": "M8", "series": "coarse", "cls": "6g")",
        nullptr,
        [](const Kind& k) {
          // The designation, standard, size, series and cls of the thread are skipped; the record
          // takes its numbers from radius, pitch and length. The text M8x1.25-6g is thus not
          // compared with the pitch of 1.25.
          const auto& t = as<Thread>(k);
          // An absent external means true, while an absent modeled means false. A flag that starts
          // as true is easy to break by zero-initialising the record.
          EXPECT_TRUE(t.external);
          EXPECT_FALSE(t.modeled);
          EXPECT_EQ(t.pitch, 1.25);
        }},
    KindCase{"ThreadBodyFraction",
             R"("type": "thread", "body": 1.5)",
             "invalid type: floating point `1.5`, expected usize",
             {}},
    KindCase{"ThreadExternalText",
             R"("type": "thread", "external": "yes")",
             "invalid type: string \"yes\", expected a boolean",
             {}});

// The keep value of a split is free text like the direction of an extrude: "Positive" is stored
// with its capital letter and without a check, and an absent key reads as "both". The tools of a
// combine are a list of indices, so 1.5 is refused there.
ROWS(SplitCombineMoveThicken,
     KindCase{"SplitDefaults", R"("type": "split", "body": 0, "origin": [0, 0, 0], "normal": [1, 0, 0])", nullptr,
              [](const Kind& k) { EXPECT_EQ(as<Split>(k).keep, "both"); }},
     KindCase{"SplitKeepAnyText",
              R"("type": "split", "body": 0, "origin": [0, 0, 0], "normal": [1, 0, 0], "keep": "Positive")", nullptr,
              [](const Kind& k) { EXPECT_EQ(as<Split>(k).keep, "Positive"); }},
     KindCase{"SplitKeepTwice", R"("type": "split", "keep": "a", "keep": "b")", "duplicate field `keep`", {}},
     KindCase{"CombineToolFraction",
              R"("type": "combine", "base": 0, "tools": [1.5], "operation": "cut")",
              "invalid type: floating point `1.5`, expected usize",
              {}},
     KindCase{"MoveBodyDefaults", R"("type": "moveBody", "body": 2)", nullptr,
              [](const Kind& k) {
                // Body is the one key given. The vectors and the angle fall back to zero and copy
                // to false, so the record describes no displacement. MoveBodyTranslateNull shows
                // that null does not count as an absent key and fails.
                const auto& m = as<MoveBody>(k);
                EXPECT_EQ(m.body, 2u);
                EXPECT_EQ(m.translate, kZero);
                EXPECT_EQ(m.rotateAxis, kZero);
                EXPECT_EQ(m.rotateOrigin, kZero);
                EXPECT_EQ(m.angle, 0.0);
                EXPECT_FALSE(m.copy);
              }},
     KindCase{"MoveBodyTranslateNull",
              R"("type": "moveBody", "body": 2, "translate": null)",
              "invalid type: null, expected an array of length 3",
              {}},
     KindCase{"ThickenDefaults", R"("type": "thicken", "distance": 2)", nullptr,
              [](const Kind& k) {
                const auto& t = as<Thicken>(k);
                EXPECT_TRUE(t.faces.empty());
                // Without the key, body reads as index 0 and not as none, in contrast to the
                // optional body of an extrude. A record that leaves it out cannot be told
                // afterwards from one that writes 0.
                EXPECT_EQ(t.body, 0u);
                EXPECT_EQ(t.mode, "face");
              }},
     KindCase{"ThickenWithoutDistance",
              R"("type": "thicken", "faces": [], "body": 0, "mode": "body")",
              "missing field `distance`",
              {}});

// A hole can carry positionNames and positionIds beside positions, and a list that is given must
// be as long as positions. Two positions with one name fail with length 1 against 2; one name
// without positions fails with 1 against 0. If the names are null or the ids absent, the rule does
// not apply, so one position without names is read. A sketch does not replace the normal, and with
// body and depth both missing, body is named.
ROWS(DeleteFaceHole,
     KindCase{"DeleteFaceEmpty", R"("type": "deleteFace", "faces": [])", nullptr,
              [](const Kind& k) { EXPECT_TRUE(as<DeleteFace>(k).faces.empty()); }},
     KindCase{"DeleteFaceMissing", R"("type": "deleteFace")", "missing field `faces`", {}},
     KindCase{"HoleDefaults",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 7, "depth": 5, "csangle": 45)", nullptr,
              [](const Kind& k) {
                const auto& h = as<Hole>(k);
                // Neither a sketch nor positions are given and the hole is still read. That a hole
                // has a place at all is not checked here.
                EXPECT_FALSE(h.sketch.has_value());
                EXPECT_TRUE(h.positions.empty());
                EXPECT_EQ(h.diameter, 7.0);
                EXPECT_FALSE(h.through || h.drillPoint);
                EXPECT_EQ(h.holeType, "simple");
                EXPECT_EQ(h.cbDiameter, 0.0);
                EXPECT_EQ(h.cbDepth, 0.0);
                EXPECT_EQ(h.csDiameter, 0.0);
                // The row does contain "csangle": 45, but the key is spelt csAngle. The wrong
                // spelling is skipped without an error, so the default of 90 remains; had 45
                // arrived, letter case would have been ignored.
                EXPECT_EQ(h.csAngle, 90.0);
                EXPECT_FALSE(h.tap.has_value());
              }},
     KindCase{"HoleMissingBodyAndDepth",
              R"("type": "hole", "normal": [0, 0, 1], "diameter": 7)",
              "missing field `body`",
              {}},
     KindCase{"HoleBySketchStillNeedsNormal",
              R"("type": "hole", "body": 0, "sketch": "s", "diameter": 7, "depth": 5)",
              "missing field `normal`",
              {}},
     KindCase{
         "HoleNullsAreNone",
         R"("type": "hole", "body": 0, "sketch": null, "tap": null, "normal": [0, 0, 1], "diameter": 7, "depth": 5)",
         nullptr, [](const Kind& k) { EXPECT_FALSE(as<Hole>(k).sketch || as<Hole>(k).tap); }},
     KindCase{
         "HolePositionsNull", R"("type": "hole", "positions": null)", "invalid type: null, expected a sequence", {}},
     // The names of the faces the positions resolved to stand beside them, one each.
     KindCase{"HolePositionNames",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6, "depth": 5, )"
              R"("positions": [[1, 2, 3], [4, 5, 6]], "positionNames": ["e1:end", ""])",
              nullptr,
              [](const Kind& k) {
                // The member is an optional list, and comparing it with a vector holds only if it
                // is set and has the same elements in the same order. The order matters since an
                // entry belongs to the position with the same index.
                EXPECT_EQ(as<Hole>(k).positionNames, (std::vector<std::string>{"e1:end", ""}));
              }},
     KindCase{"HolePositionNamesAbsentOrNullAreNone",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6, "depth": 5, )"
              R"("positions": [[1, 2, 3]], "positionNames": null)",
              nullptr, [](const Kind& k) { EXPECT_FALSE(as<Hole>(k).positionNames.has_value()); }},
     KindCase{"HolePositionNamesNotTexts",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6, "depth": 5, )"
              R"("positions": [[1, 2, 3]], "positionNames": [3])",
              "invalid type: integer `3`, expected a string",
              {}},
     KindCase{"HolePositionNamesOneShort",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6, "depth": 5, )"
              R"("positions": [[1, 2, 3], [4, 5, 6]], "positionNames": ["e1:end"])",
              "invalid length 1, expected `positionNames` of 2 elements, one per position",
              {}},
     // The centres' ids stand beside them too; older files have none.
     KindCase{"HolePositionIds",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6, "depth": 5, )"
              R"("positions": [[1, 2, 3], [4, 5, 6]], "positionIds": ["k1", "k2"])",
              nullptr,
              [](const Kind& k) {
                // The ids are given here without positionNames, so the two lists do not depend on
                // one another; they are measured against positions separately.
                EXPECT_EQ(as<Hole>(k).positionIds, (std::vector<std::string>{"k1", "k2"}));
              }},
     KindCase{"HolePositionIdsAbsentAreNone",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6, "depth": 5, )"
              R"("positions": [[1, 2, 3]])",
              nullptr, [](const Kind& k) { EXPECT_FALSE(as<Hole>(k).positionIds.has_value()); }},
     KindCase{"HolePositionIdsOneShort",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6, "depth": 5, )"
              R"("positions": [[1, 2, 3], [4, 5, 6]], "positionIds": ["k1"])",
              "invalid length 1, expected `positionIds` of 2 elements, one per position",
              {}},
     KindCase{"HolePositionNamesWithoutPositions",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6, "depth": 5, )"
              R"("positionNames": ["e1:end"])",
              "invalid length 1, expected `positionNames` of 0 elements, one per position",
              {}},
     KindCase{"HoleNormalShort",
              R"("type": "hole", "normal": [0, 1])",
              "invalid length 2, expected an array of length 3",
              {}},
     KindCase{"HoleTapWithThreadKeys",
              R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 6.8, "depth": 5,
                 "tap": {"standard": "iso", "size": "M8", "pitch": 1.25, "designation": "M8x1.25-6H", "major": 8})",
              nullptr,
              [](const Kind& k) {
                // The tap takes over the pitch and skips standard, size, designation and major. In
                // this row length and modeled are absent and show their defaults, 0 and false.
                // HoleTapModeledNull shows that a null for modeled is refused, although a null for
                // the whole tap is accepted.
                const auto& t = as<Hole>(k).tap;
                // Guards the accesses through t below, which would be undefined on an empty
                // optional.
                ASSERT_TRUE(t.has_value());
                EXPECT_EQ(t->pitch, 1.25);
                EXPECT_EQ(t->length, 0.0);
                EXPECT_FALSE(t->modeled);
              }},
     KindCase{"HoleTapModeledNull",
              R"("type": "hole", "tap": {"pitch": 1, "modeled": null})",
              "invalid type: null, expected a boolean",
              {}},
     KindCase{"HoleDepthTwice", R"("type": "hole", "depth": 1, "depth": 1)", "duplicate field `depth`", {}});

// Counts are indices: 3.0 is refused for count1 although its value is whole, because the decimal
// point makes it a floating point number. A count of 0 is read without a fault, as
// PatternRectDir2Null shows. In a circular pattern origin is named before angle when both are
// missing.
ROWS(MirrorPatterns,
     KindCase{"MirrorDefaults", R"("type": "mirror", "body": 0, "origin": [0, 0, 0], "normal": [1, 0, 0])", nullptr,
              [](const Kind& k) {
                // An absent merge means true. An explicit null does not stand for this default; it
                // is a type fault in the next row.
                EXPECT_TRUE(as<Mirror>(k).merge);
                EXPECT_TRUE(as<Mirror>(k).features.empty());
              }},
     KindCase{"MirrorMergeNull", R"("type": "mirror", "merge": null)", "invalid type: null, expected a boolean", {}},
     KindCase{"PatternRectDefaults",
              R"("type": "patternRect", "body": 0, "dir1": [1, 0, 0], "count1": 3, "spacing1": 20)", nullptr,
              [](const Kind& k) {
                const auto& p = as<PatternRect>(k);
                EXPECT_EQ(p.count1, 3u);
                EXPECT_EQ(p.spacing1, 20.0);
                // The second direction is optional as a whole. Without it count2 is 1, not 0, and
                // spacing2 is 0, so the defaults describe a single row along dir1: the row here
                // has 3 places at a spacing of 20.
                EXPECT_FALSE(p.dir2.has_value());
                EXPECT_EQ(p.count2, 1u);
                EXPECT_EQ(p.spacing2, 0.0);
              }},
     KindCase{"PatternRectDir2Null",
              R"("type": "patternRect", "body": 0, "dir1": [1, 0, 0], "count1": 0, "spacing1": 1, "dir2": null)",
              nullptr, [](const Kind& k) { EXPECT_FALSE(as<PatternRect>(k).dir2.has_value()); }},
     KindCase{"PatternRectCountFraction",
              R"("type": "patternRect", "count1": 3.0)",
              "invalid type: floating point `3.0`, expected usize",
              {}},
     KindCase{"PatternRectFeaturesNull",
              R"("type": "patternRect", "features": null)",
              "invalid type: null, expected a sequence",
              {}},
     KindCase{"PatternRectFeatureNumber",
              R"("type": "patternRect", "features": ["a", 1])",
              "invalid type: integer `1`, expected a string",
              {}},
     KindCase{"PatternCircMissingOriginAndAngle",
              R"("type": "patternCirc", "body": 0, "axis": [0, 0, 1], "count": 6)",
              "missing field `origin`",
              {}},
     KindCase{"PatternCircMissingAngle",
              R"("type": "patternCirc", "body": 0, "origin": [0, 0, 0], "axis": [0, 0, 1], "count": 6)",
              "missing field `angle`",
              {}},
     KindCase{"PatternSketchWithoutSketch", R"("type": "patternSketch", "body": 0)", "missing field `sketch`", {}},
     KindCase{"PatternSketchFeaturesTwice",
              R"("type": "patternSketch", "features": [], "features": [])",
              "duplicate field `features`",
              {}});

// Fixed-length lists have two different length faults. Too few elements, such as [1, 2] for a
// vertex, give "an array of length 3"; too many, such as [1, 2, 3, 4], give "3 elements in
// sequence". Creases follow the same pattern with 2. FormTypeBeforeMissing leaves out verts, but
// the wrong type of faces is what gets reported. The mesh and body keys in the import row mean
// nothing to that kind and are skipped.
ROWS(
    ImportMeshSolidForm,
    KindCase{"ImportSkipsOtherKinds", R"("type": "import", "path": "", "mesh": "m", "body": 1)", nullptr,
             [](const Kind& k) { EXPECT_EQ(as<Import>(k).path, ""); }},
    KindCase{"ImportPathNull", R"("type": "import", "path": null)", "invalid type: null, expected a string", {}},
    KindCase{"MeshSolidMissing", R"("type": "meshSolid")", "missing field `mesh`", {}},
    KindCase{
        "FormDefaults",
        R"("type": "form", "verts": [[0, 0, 0]], "faces": [[0, 1, 99]], "Creases": [[0, 1]], "frame": 1, "symmetry": "x")",
        nullptr,
        [](const Kind& k) {
          const auto& f = as<Form>(k);
          ASSERT_EQ(f.faces.size(), 1u);
          // There is a single vertex, yet the face refers to 1 and 99. Indices are not compared
          // with the number of vertices while reading, so whoever uses the form must check the
          // range first.
          EXPECT_EQ(f.faces[0], (std::vector<Index>{0, 1, 99}));
          // The row writes "Creases" with a capital letter, which is not the key of the record. It
          // is skipped, and the optional list stays empty.
          EXPECT_TRUE(f.creases.empty());
        }},
    KindCase{"FormCreases", R"("type": "form", "verts": [], "faces": [], "creases": [[3, 1]])", nullptr,
             [](const Kind& k) {
               // The outer braces make the list and the inner ones a single pair. The pair stays
               // [3, 1] as written and is not put into ascending order, so an edge may be stored
               // in either direction.
               EXPECT_EQ(as<Form>(k).creases, (std::vector<IndexPair>{{3, 1}}));
             }},
    KindCase{"FormCreasesNull",
             R"("type": "form", "verts": [], "faces": [], "creases": null)",
             "invalid type: null, expected a sequence",
             {}},
    KindCase{"FormShortVertex",
             R"("type": "form", "verts": [[1, 2]])",
             "invalid length 2, expected an array of length 3",
             {}},
    KindCase{"FormLongVertex",
             R"("type": "form", "verts": [[1, 2, 3, 4]])",
             "invalid length 4, expected 3 elements in sequence",
             {}},
    KindCase{"FormFaceFraction",
             R"("type": "form", "faces": [[0, 1.5, 2]])",
             "invalid type: floating point `1.5`, expected usize",
             {}},
    KindCase{"FormFaceNegative",
             R"("type": "form", "faces": [[0, -1, 2]])",
             "invalid value: integer `-1`, expected usize",
             {}},
    KindCase{"FormCreaseLong",
             R"("type": "form", "creases": [[0, 1, 2]])",
             "invalid length 3, expected 2 elements in sequence",
             {}},
    KindCase{"FormCreaseShort",
             R"("type": "form", "creases": [[0]])",
             "invalid length 1, expected an array of length 2",
             {}},
    KindCase{"FormMissingVerts", R"("type": "form", "faces": [])", "missing field `verts`", {}},
    KindCase{"FormTypeBeforeMissing",
             R"("type": "form", "faces": 1)",
             "invalid type: integer `1`, expected a sequence",
             {}});

// An index list stops at its first bad element: [0, 1.5] and [0, -1] fail with different texts, a
// type fault for the fraction and a value fault for the negative integer. Texts such as "3" or
// "true" are not converted to a number or a boolean. In SmContourWidthTextBeforeMissingPath the
// bad width is reported and not the absent path.
ROWS(SheetMetal,
     KindCase{"SmFaceDefaults", R"("type": "smFace", "sketch": "s", "thickness": 2, "bendRadius": 2, "kFactor": 0.44)",
              nullptr,
              [](const Kind& k) {
                // The factor of 0.44 arrives under the key kFactor. The row SmFaceMisspeltKFactor
                // writes kfactor instead and, since this key is required, gets an error where a
                // misspelt optional key would go unnoticed.
                const auto& f = as<SmFace>(k);
                EXPECT_TRUE(f.regions.empty());
                EXPECT_FALSE(f.reverse);
                EXPECT_EQ(f.thickness, 2.0);
                EXPECT_EQ(f.kFactor, 0.44);
              }},
     KindCase{"SmFaceMissingThickness", R"("type": "smFace", "sketch": "s")", "missing field `thickness`", {}},
     KindCase{"SmFaceMisspeltKFactor",
              R"("type": "smFace", "sketch": "s", "thickness": 2, "bendRadius": 2, "kfactor": 0.44)",
              "missing field `kFactor`",
              {}},
     KindCase{
         "SmFlangeBendRadiusNone",
         R"("type": "smFlange", "edge": [0, [1, 2, 3]], "angle": 90, "length": 20, "bendRadius": null, "hem": true)",
         nullptr,
         [](const Kind& k) {
           const auto& f = as<SmFlange>(k);
           // The radius is an optional number: null reads as none, and so does an absent key, as
           // the smFlange row in FrontEndKeys shows. None must be kept apart from a radius of 0.
           EXPECT_FALSE(f.bendRadius.has_value());
           // The edge is given in list form, [0, [1, 2, 3]], where the second element becomes p.
           // The fillet row above names the same parts body and p in map form.
           EXPECT_EQ(f.edge.p, (Vec3{1, 2, 3}));
         }},
     KindCase{"SmFlangeBendRadiusText",
              R"("type": "smFlange", "bendRadius": "3")",
              "invalid type: string \"3\", expected f64",
              {}},
     KindCase{"SmFlangeWithoutEdge", R"("type": "smFlange")", "missing field `edge`", {}},
     KindCase{"SmContourPathOnly", R"("type": "smContour", "path": {"sketch": "s"})", "missing field `width`", {}},
     KindCase{"SmContourWidthTextBeforeMissingPath",
              R"("type": "smContour", "width": "w")",
              "invalid type: string \"w\", expected f64",
              {}},
     KindCase{"SmLoftDefaults", R"("type": "smLoft", "path": ["a"], "path2": ["b"], "thickness": 1, "rail": 2)",
              nullptr,
              [](const Kind& k) {
                // Both paths are in list form with a sketch alone. The rail key is skipped, and
                // mids stays an empty list; writing null for mids is a fault, as the next row
                // shows.
                EXPECT_TRUE(as<SmLoft>(k).mids.empty());
                EXPECT_FALSE(as<SmLoft>(k).flip);
              }},
     KindCase{"SmLoftMidsNull", R"("type": "smLoft", "mids": null)", "invalid type: null, expected a sequence", {}},
     KindCase{"SmLoftWithoutPath2", R"("type": "smLoft", "path": ["a"], "thickness": 1)", "missing field `path2`", {}},
     KindCase{"SmCutRegionFraction",
              R"("type": "smCut", "sketch": "s", "regions": [0, 1.5])",
              "invalid type: floating point `1.5`, expected usize",
              {}},
     KindCase{"SmCutRegionNegative",
              R"("type": "smCut", "sketch": "s", "regions": [0, -1])",
              "invalid value: integer `-1`, expected usize",
              {}},
     KindCase{"SmFaceReverseNumber",
              R"("type": "smFace", "reverse": 1)",
              "invalid type: integer `1`, expected a boolean",
              {}},
     KindCase{"SmContourFlipText",
              R"("type": "smContour", "flip": "true")",
              "invalid type: string \"true\", expected a boolean",
              {}},
     KindCase{"SmFaceThicknessTwice",
              R"("type": "smFace", "thickness": 1, "thickness": 2)",
              "duplicate field `thickness`",
              {}});

// A work plane has no required key, so a misspelt one such as basesrc leaves no trace beyond an
// empty member. Once baseSrc is given as a map, though, el is required inside it.
// WorkPlaneBaseTwice fails although both values are null: a repeat is detected by the key having
// been seen, not by a value being stored already.
ROWS(WorkFeatures,
     KindCase{"WorkPlaneNoKeys", R"("type": "workPlane", "basesrc": {"el": "face"})", nullptr,
              [](const Kind& k) { EXPECT_FALSE(as<WorkPlane>(k).baseSrc || as<WorkPlane>(k).axisSrc); }},
     KindCase{"WorkPlaneAxisOnly",
              R"("type": "workPlane", "baseSrc": null, "axisSrc": {"el": "edge", "body": 0, "p": [0, 0, 0]})", nullptr,
              [](const Kind& k) {
                // The two sources are independent of one another: a null base does not prevent the
                // axis from being read.
                EXPECT_FALSE(as<WorkPlane>(k).baseSrc.has_value());
                ASSERT_TRUE(as<WorkPlane>(k).axisSrc.has_value());
                EXPECT_EQ(as<WorkPlane>(k).axisSrc->el, "edge");
              }},
     KindCase{"WorkPlaneBaseWithoutEl", R"("type": "workPlane", "baseSrc": {"body": 0})", "missing field `el`", {}},
     KindCase{"WorkPlaneBaseTwice",
              R"("type": "workPlane", "baseSrc": null, "baseSrc": null)",
              "duplicate field `baseSrc`",
              {}},
     KindCase{"WorkAxisRefs",
              R"("type": "workAxis", "refs": [{"src": {"el": "face"}}, {}, {"kind": "point", "src": null}])", nullptr,
              [](const Kind& k) {
                // The three entries cover a given src, an empty map and an explicit null. The last
                // two both read as an entry without a source, and they still take their place in
                // the list, so the index of an entry matches the one in the text.
                const auto& r = as<WorkAxis>(k).refs;
                ASSERT_EQ(r.size(), 3u);
                EXPECT_TRUE(r[0].src.has_value());
                EXPECT_FALSE(r[1].src.has_value());
                EXPECT_FALSE(r[2].src.has_value());
              }},
     KindCase{
         "WorkAxisRefsNull", R"("type": "workAxis", "refs": null)", "invalid type: null, expected a sequence", {}});

// The value forms themselves, each on one field that has it.
std::string distance(const std::string& v) { return R"("type": "extrude", "sketch": "s", "distance": )" + v; }
// Pastes v unquoted as the value of the optional index body; to pass a text the caller includes
// the quotes, as in body(R"("3")"). The other keys are complete and valid, so a fault can come
// from v alone. The notation decides: 3 is an index, while 3.0, 2e0 and -0 count as floating point
// and are refused, -0 being reported as `-0.0`.
std::string body(const std::string& v) { return R"("type": "extrude", "sketch": "s", "distance": 1, "body": )" + v; }
// Places v as the two-number point a of a single geometry entry. The plane has to be written out
// in full because a sketch without it would fail on the missing key and not on the point.
std::string point2(const std::string& v) {
  return R"("type": "sketch", "plane": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "geom": [{"id": "g", "k": "point", "a": )" +
         v + "}]";
}
// Places v in a three-number field that has a default but is not optional. It therefore suits the
// null row: leaving the key out is allowed, whereas writing null is a type fault.
std::string translate(const std::string& v) { return R"("type": "moveBody", "body": 0, "translate": )" + v; }
// Makes v the one element of the creases list. The empty verts and faces are there because both
// are required; without them a good pair would still end in a missing field.
std::string crease(const std::string& v) {
  return R"("type": "form", "verts": [], "faces": [], "creases": [)" + v + "]";
}
// Shortens the number rows below, which wrap their value with distance() and read it back here.
double dist(const Kind& k) { return as<Extrude>(k).distance; }

ROWS(ValueForms, KindCase{"NumberInteger", distance("5"), nullptr, [](const Kind& k) { EXPECT_EQ(dist(k), 5.0); }},
     KindCase{"NumberFraction", distance("5.0"), nullptr, [](const Kind& k) { EXPECT_EQ(dist(k), 5.0); }},
     KindCase{"NumberExponent", distance("-2.5e3"), nullptr, [](const Kind& k) { EXPECT_EQ(dist(k), -2500.0); }},
     KindCase{"NumberZero", distance("0"), nullptr, [](const Kind& k) { EXPECT_EQ(dist(k), 0.0); }},
     KindCase{"NumberUnderflowIsZero", distance("-1e-400"), nullptr,
              [](const Kind& k) {
                // The smallest positive double is about 4.9e-324, so -1e-400 cannot be represented
                // and becomes zero instead of an error.
                EXPECT_EQ(dist(k), 0.0);
                // Negative and positive zero compare equal, so the expectation above cannot tell
                // them apart. The sign bit shows that the minus sign survived.
                EXPECT_TRUE(std::signbit(dist(k)));
              }},
     KindCase{"NumberLargestUnsignedToNearestDouble", distance("18446744073709551615"), nullptr,
              [](const Kind& k) { EXPECT_EQ(dist(k), 18446744073709551616.0); }},
     KindCase{"NumberSmallestSigned", distance("-9223372036854775808"), nullptr,
              [](const Kind& k) { EXPECT_EQ(dist(k), -9223372036854775808.0); }},
     KindCase{"NumberNull", distance("null"), "invalid type: null, expected f64", {}},
     KindCase{"NumberQuoted", distance(R"("5")"), "invalid type: string \"5\", expected f64", {}},
     KindCase{"IndexInteger", body("3"), nullptr, [](const Kind& k) { EXPECT_EQ(as<Extrude>(k).body, Index{3}); }},
     KindCase{"IndexFraction", body("3.0"), "invalid type: floating point `3.0`, expected usize", {}},
     KindCase{"IndexExponent", body("2e0"), "invalid type: floating point `2.0`, expected usize", {}},
     KindCase{"IndexMinusZero", body("-0"), "invalid type: floating point `-0.0`, expected usize", {}},
     KindCase{"IndexNegative", body("-1"), "invalid value: integer `-1`, expected usize", {}},
     KindCase{"IndexQuoted", body(R"("3")"), "invalid type: string \"3\", expected usize", {}},
     KindCase{"PointTwo", point2("[1, 2.5]"), nullptr,
              [](const Kind& k) {
                // The member a is optional, so the expected value is wrapped in the same type.
                // at(0) throws if the entry is missing, which fails the test instead of reading
                // past the end.
                EXPECT_EQ(as<Sketch>(k).geom.at(0).a, (std::optional<Vec2>{Vec2{1, 2.5}}));
              }},
     KindCase{"PointTwoOfOne", point2("[1]"), "invalid length 1, expected an array of length 2", {}},
     KindCase{"PointTwoEmpty", point2("[]"), "invalid length 0, expected an array of length 2", {}},
     KindCase{"PointTwoOfThree", point2("[1, 2, 3]"), "invalid length 3, expected 2 elements in sequence", {}},
     KindCase{"PointTwoNullElement", point2("[1, null]"), "invalid type: null, expected f64", {}},
     KindCase{
         "PointTwoBadElementBeforeLength", point2(R"([1, "2", 3])"), "invalid type: string \"2\", expected f64", {}},
     KindCase{"PointTwoMap", point2(R"({"x": 1, "y": 2})"), "invalid type: map, expected an array of length 2", {}},
     KindCase{"PointThree", translate("[1, 2, 3]"), nullptr,
              [](const Kind& k) {
                // The neighbouring rows vary the length: two elements fall short and name the
                // array of length 3, four are too many and name 3 elements in sequence.
                EXPECT_EQ(as<MoveBody>(k).translate, (Vec3{1, 2, 3}));
              }},
     KindCase{"PointThreeOfTwo", translate("[1, 2]"), "invalid length 2, expected an array of length 3", {}},
     KindCase{"PointThreeOfFour", translate("[1, 2, 3, 4]"), "invalid length 4, expected 3 elements in sequence", {}},
     KindCase{
         "PointThreeNullWhereNotOptional", translate("null"), "invalid type: null, expected an array of length 3", {}},
     KindCase{"PointThreeText",
              translate(R"("1,2,3")"),
              "invalid type: string \"1,2,3\", expected an array of length 3",
              {}},
     KindCase{"IndexPair", crease("[3, 1]"), nullptr,
              [](const Kind& k) {
                // The order of the pair is part of the value: {1, 3} would not be equal.
                EXPECT_EQ(as<Form>(k).creases.at(0), (IndexPair{3, 1}));
              }},
     KindCase{"IndexPairOfThree", crease("[0, 1, 2]"), "invalid length 3, expected 2 elements in sequence", {}},
     KindCase{"IndexPairFraction", crease("[0, 1.0]"), "invalid type: floating point `1.0`, expected usize", {}},
     KindCase{"IndexPairNegative", crease("[-4, 1]"), "invalid value: integer `-4`, expected usize", {}},
     KindCase{"IndexPairNull", crease("null"), "invalid type: null, expected an array of length 2", {}},
     KindCase{"ListGivenMap", R"("type": "stitch", "bodies": {"0": 1})", "invalid type: map, expected a sequence", {}},
     KindCase{"ListGivenText",
              R"("type": "stitch", "bodies": "0, 1")",
              "invalid type: string \"0, 1\", expected a sequence",
              {}},
     KindCase{"ListFirstBadElementDecides",
              R"("type": "stitch", "bodies": [0, -1, 1.5])",
              "invalid value: integer `-1`, expected usize",
              {}},
     KindCase{"ListOfListsInnerNotList",
              R"("type": "form", "verts": [], "faces": [[0, 1, 2], 3])",
              "invalid type: integer `3`, expected a sequence",
              {}},
     KindCase{"TextGivenNumber", R"("type": "derive", "path": 5)", "invalid type: integer `5`, expected a string", {}},
     KindCase{"TextAnyEscapes", R"("type": "derive", "path": "C:\\parts\\a\u00e9.korvel")", nullptr,
              [](const Kind& k) { EXPECT_EQ(as<Derive>(k).path, "C:\\parts\\a\xC3\xA9.korvel"); }},
     KindCase{"BooleanGivenText",
              R"("type": "mirror", "merge": "false")",
              "invalid type: string \"false\", expected a boolean",
              {}},
     KindCase{
         "BooleanGivenZero", R"("type": "mirror", "merge": 0)", "invalid type: integer `0`, expected a boolean", {}});

// The front end's own keys beside a record's keys are skipped whatever their values; a map stands for
// each of them here, since every named form refuses a map that is not its record.
const char* const kAny = R"({"z": 1})";
// Builds a run of further keys to append to a record. The result begins with a comma, so the text
// before it must end in a complete value with its map still open: front_end_keys({"hem"}) gives ,
// "hem": {"z": 1} and the caller adds the closing brace of a nested map. An empty list gives an
// empty text.
std::string front_end_keys(std::initializer_list<const char*> keys) {
  std::string out;
  // The first literal is turned into a std::string because two character pointers cannot be added
  // with +.
  for (const char* k : keys) out += std::string(", \"") + k + "\": " + kAny;
  return out;
}

// The rows add the keys at the level where they occur. For the hole they go inside tap, which is
// closed by the "}" after them. For the work axis one run goes into the entry of refs, "}]" closes
// the entry and the list, and a second run follows on the axis itself. The checks then look at a
// member of the record, for instance the tap pitch of 0.8, to show that the skipped maps did not
// disturb what surrounds them.
ROWS(
    FrontEndKeys,
    KindCase{"Sketch",
             R"("type": "sketch", "plane": [[0, 0, 0], [1, 0, 0], [0, 0, 1]])" +
                 front_end_keys({"name", "onPlane", "hidden"}),
             nullptr, [](const Kind& k) { EXPECT_FALSE(as<Sketch>(k).attach.has_value()); }},
    KindCase{"Sketch3d", R"("type": "sketch3d", "points": [])" + front_end_keys({"constraints", "hidden"}), nullptr,
             [](const Kind& k) { EXPECT_TRUE(as<Sketch3d>(k).points.empty()); }},
    KindCase{
        "Thread",
        R"("type": "thread", "body": 0, "origin": [0, 0, 0], "axis": [0, 0, 1], "radius": 4, "pitch": 1, "length": 8)" +
            front_end_keys({"designation", "standard", "size", "series", "cls"}),
        nullptr, [](const Kind& k) { EXPECT_TRUE(as<Thread>(k).external); }},
    KindCase{"HoleTap",
             std::string(
                 R"("type": "hole", "body": 0, "normal": [0, 0, 1], "diameter": 5, "depth": 5, "tap": {"pitch": 0.8)") +
                 front_end_keys({"standard", "size", "series", "cls", "designation", "major"}) + "}",
             nullptr, [](const Kind& k) { EXPECT_EQ(as<Hole>(k).tap->pitch, 0.8); }},
    KindCase{"SmFlange",
             R"("type": "smFlange", "edge": [0, [1, 2, 3]], "angle": 90, "length": 10)" + front_end_keys({"hem"}),
             nullptr, [](const Kind& k) { EXPECT_FALSE(as<SmFlange>(k).bendRadius.has_value()); }},
    KindCase{"SmLoft", R"("type": "smLoft", "path": ["a"], "path2": ["b"], "thickness": 1)" + front_end_keys({"rail"}),
             nullptr, [](const Kind& k) { EXPECT_TRUE(as<SmLoft>(k).mids.empty()); }},
    KindCase{"Form", R"("type": "form", "verts": [], "faces": [])" + front_end_keys({"frame", "symmetry"}), nullptr,
             [](const Kind& k) { EXPECT_TRUE(as<Form>(k).creases.empty()); }},
    KindCase{
        "WorkPlane",
        R"("type": "workPlane", "baseSrc": {"el": "sk3", "sketch": {"z": 1}, "vertex": {"z": 1}, "seg": {"z": 1}})" +
            front_end_keys({"base", "plane", "offset", "method", "pts", "axis", "axisFrom", "angle", "hidden"}),
        nullptr,
        [](const Kind& k) {
          // The source itself also carries maps under sketch, vertex and seg, which are skipped
          // one level further down, while el beside them is still read.
          EXPECT_EQ(as<WorkPlane>(k).baseSrc->el, "sk3");
          // The axis and axisFrom keys are present in the text but are different keys from
          // axisSrc, which therefore stays none.
          EXPECT_FALSE(as<WorkPlane>(k).axisSrc.has_value());
        }},
    KindCase{
        "WorkAxis",
        std::string(
            R"("type": "workAxis", "refs": [{"src": {"el": "edge", "body": 0, "at": {"z": 1}, "geom": {"z": 1}, "id": {"z": 1}})") +
            front_end_keys({"kind", "p", "origin", "dir", "what", "plane", "at"}) + "}]" +
            front_end_keys({"origin", "dir", "hidden"}),
        nullptr, [](const Kind& k) { EXPECT_EQ(as<WorkAxis>(k).refs.at(0).src->body, Index{0}); }},
    KindCase{"WorkPoint", R"("type": "workPoint")" + front_end_keys({"point", "hidden"}), nullptr,
             [](const Kind& k) { EXPECT_EQ(k.index(), 38u); }},
    KindCase{"Ucs", R"("type": "ucs")" + front_end_keys({"origin", "xDir", "yDir", "hidden"}), nullptr,
             [](const Kind& k) { EXPECT_EQ(k.index(), 39u); }});

}  // namespace
}  // namespace korvel
