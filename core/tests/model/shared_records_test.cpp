// The shared records inside feature parameters: object and positional forms, defaults and faults.
#include <gtest/gtest.h>

#include "kind_case.h"

namespace korvel {
namespace {

using test::as;
using test::KindCase;

// A sketch whose plane is given as `plane` plus extra keys.
std::string sketch(const std::string& plane, const std::string& extra = "") {
  // Gives bare members with no braces around them, as the other builders here do. The extra text
  // is appended as it stands, so it has to bring its own leading comma.
  return R"("type": "sketch", "plane": )" + plane + extra;
}
// A valid plane in list form: origin, xDir, normal. Rows about other records use it so that the
// plane cannot be what fails.
const std::string kPlane = "[[0, 0, 0], [1, 0, 0], [0, 0, 1]]";
// The list is pasted in as raw JSON, not quoted or checked, which lets a row pass broken records.
// The radius is always given, so the edges are the only part that varies.
std::string fillet(const std::string& edges) { return R"("type": "fillet", "radius": 1, "edges": )" + edges; }
std::string geoms(const std::string& list) { return sketch(kPlane, R"(, "geom": )" + list); }
// In list form the brackets add up: SegDefPositionalLong opens five, for the list of regions, the
// region, its loops, one loop and the segment. RegionPositionalLong has two lists inside the
// region's own brackets, so it is the region that is one element too long.
std::string regions(const std::string& list) { return sketch(kPlane, R"(, "regions": )" + list); }
// The source is the only member that varies, so a row's fault must come from it.
std::string work_plane(const std::string& src) { return R"("type": "workPlane", "baseSrc": )" + src; }

// Returns a reference and no copy, so what it gives is good only as long as the Kind passed in.
const Sketch& sk(const Kind& k) { return as<Sketch>(k); }

class SharedRecord : public ::testing::TestWithParam<KindCase> {};
// The rows follow the same pattern as the request table: an expected error with an empty check, or
// a null error with a check on the parsed feature.
TEST_P(SharedRecord, ReadsOrFails) { test::run_kind_case(GetParam()); }

// Errors are given here without a position. A list that is too long also fails differently from
// one in a request: it is reported by its whole length, as in "invalid length 4, expected 3
// elements in sequence", and not as trailing characters. A list that is too short names the record
// and its full number of fields, even where fewer would do: SubRef says 3 elements, yet two are
// enough.
INSTANTIATE_TEST_SUITE_P(
    Records, SharedRecord,
    ::testing::Values(
        // PlaneDef and Attach
        KindCase{
            "PlaneMissingNormal", sketch(R"({"origin": [0, 0, 0], "xDir": [1, 0, 0]})"), "missing field `normal`", {}},
        KindCase{"PlaneMissingOriginFirst", sketch(R"({"xDir": [1, 0, 0]})"), "missing field `origin`", {}},
        KindCase{"PlaneDuplicateXDir",
                 sketch(R"({"origin": [0, 0, 0], "xDir": [1, 0, 0], "xDir": [1, 0, 0], "normal": [0, 0, 1]})"),
                 "duplicate field `xDir`",
                 {}},
        KindCase{"PlaneExtraKeyIgnored",
                 sketch(R"({"origin": [1, 2, 3], "xDir": [1, 0, 0], "normal": [0, 0, 1], "name": "XY"})"), nullptr,
                 [](const Kind& k) {
                   // The plane also carries a key it has no field for. That key is skipped, and
                   // the fields before it keep their values.
                   EXPECT_EQ(sk(k).plane.origin, (Vec3{1, 2, 3}));
                 }},
        KindCase{"PlanePositionalShort",
                 sketch("[[0, 0, 0]]"),
                 "invalid length 1, expected struct PlaneDef with 3 elements",
                 {}},
        KindCase{"PlanePositionalLong",
                 sketch(R"([[0, 0, 0], [1, 0, 0], [0, 0, 1], "x"])"),
                 "invalid length 4, expected 3 elements in sequence",
                 {}},
        KindCase{"PlaneText", sketch(R"("XY")"), "invalid type: string \"XY\", expected struct PlaneDef", {}},
        KindCase{"PlaneNull", sketch("null"), "invalid type: null, expected struct PlaneDef", {}},
        KindCase{"PlanePointLong",
                 sketch("[[0, 0, 0, 0], [1, 0, 0], [0, 0, 1]]"),
                 "invalid length 4, expected 3 elements in sequence",
                 {}},
        KindCase{"AttachWithoutOffset", sketch(kPlane, R"(, "attach": {"point": [1, 2, 3], "normal": [0, 0, 1]})"),
                 nullptr,
                 [](const Kind& k) {
                   // The assertion guards the dereference that follows, as attach is optional in a
                   // sketch.
                   ASSERT_TRUE(sk(k).attach.has_value());
                   // An offset left out becomes 0, while the next row shows that a null offset is
                   // refused: a field with a default is not the same as one that may be null.
                   EXPECT_EQ(sk(k).attach->offset, 0.0);
                 }},
        KindCase{"AttachOffsetNull",
                 sketch(kPlane, R"(, "attach": {"point": [1, 2, 3], "normal": [0, 0, 1], "offset": null})"),
                 "invalid type: null, expected f64",
                 {}},
        KindCase{"AttachPositionalWithOffset", sketch(kPlane, R"(, "attach": [[1, 2, 3], [0, 0, 1], 2.5])"), nullptr,
                 [](const Kind& k) { EXPECT_EQ(sk(k).attach->offset, 2.5); }},
        // SubRef
        KindCase{"SubRefIntegersAsFloats", fillet(R"([{"body": 0, "p": [1, 2, 3]}])"), nullptr,
                 [](const Kind& k) {
                   // Uses at(), which throws on an empty list, so a lost edge fails the test
                   // instead of reading past the end.
                   const auto& e = as<Fillet>(k).edges.at(0);
                   // The text has 1, 2 and 3 without a decimal point, and they must be accepted
                   // where floating point numbers are wanted. The reverse does not hold: the usize
                   // field of a request refuses 1.0.
                   EXPECT_EQ(e.p, (Vec3{1.0, 2.0, 3.0}));
                   EXPECT_FALSE(e.d.has_value());
                 }},
        KindCase{"SubRefShortPoint",
                 fillet(R"([{"body": 0, "p": [1, 2]}])"),
                 "invalid length 2, expected an array of length 3",
                 {}},
        KindCase{"SubRefNegativeBody",
                 fillet(R"([{"body": -1, "p": [1, 2, 3]}])"),
                 "invalid value: integer `-1`, expected usize",
                 {}},
        KindCase{
            "SubRefBodyNull", fillet(R"([{"body": null, "p": [1, 2, 3]}])"), "invalid type: null, expected usize", {}},
        KindCase{"SubRefDNullIsNone", fillet(R"([{"body": 0, "p": [1, 2, 3], "d": null}])"), nullptr,
                 [](const Kind& k) { EXPECT_FALSE(as<Fillet>(k).edges.at(0).d.has_value()); }},
        KindCase{"SubRefDTwiceWithNull",
                 fillet(R"([{"body": 0, "p": [1, 2, 3], "d": null, "d": [0, 0, 1]}])"),
                 "duplicate field `d`",
                 {}},
        KindCase{"SubRefDEmpty",
                 fillet(R"([{"body": 0, "p": [1, 2, 3], "d": []}])"),
                 "invalid length 0, expected an array of length 3",
                 {}},
        // The name of the element a pick resolved to, kept with the pick.
        KindCase{"SubRefName",
                 fillet(R"([{"body": 0, "p": [1, 2, 3], "name": "<e1:end|e1:side:c1>"}, {"body": 0, "p": [1, 2, 3]}])"),
                 nullptr,
                 [](const Kind& k) {
                   const auto& e = as<Fillet>(k).edges;
                   // Both edges have the same body and point, so the name is all that sets them
                   // apart. The assertion comes first because the lines below index the list
                   // directly.
                   ASSERT_EQ(e.size(), 2u);
                   // The name is kept character for character, with its angle brackets, bar and
                   // colons.
                   EXPECT_EQ(e[0].name, std::optional<std::string>("<e1:end|e1:side:c1>"));
                   // An edge without a name holds no value, which differs from holding an empty
                   // string.
                   EXPECT_FALSE(e[1].name.has_value());
                 }},
        KindCase{"SubRefNameNullIsNone", fillet(R"([{"body": 0, "p": [1, 2, 3], "name": null}])"), nullptr,
                 [](const Kind& k) { EXPECT_FALSE(as<Fillet>(k).edges.at(0).name.has_value()); }},
        KindCase{"SubRefNameNotText",
                 fillet(R"([{"body": 0, "p": [1, 2, 3], "name": 7}])"),
                 "invalid type: integer `7`, expected a string",
                 {}},
        KindCase{"SubRefNameTwice",
                 fillet(R"([{"body": 0, "p": [1, 2, 3], "name": "a", "name": "b"}])"),
                 "duplicate field `name`",
                 {}},
        KindCase{
            "SubRefNameOnAFlangeEdge",
            R"("type": "smFlange", "angle": 90, "length": 10, "edge": {"body": 0, "p": [0, 0, 2], "name": "f1/leg"})",
            nullptr, [](const Kind& k) { EXPECT_EQ(as<SmFlange>(k).edge.name, std::optional<std::string>("f1/leg")); }},
        KindCase{"SubRefPositional", fillet("[[0, [1, 2, 3]], [1, [4, 5, 6], [0, 0, 1]]]"), nullptr,
                 [](const Kind& k) {
                   const auto& e = as<Fillet>(k).edges;
                   ASSERT_EQ(e.size(), 2u);
                   // The first edge stops after two elements, which is allowed because the third
                   // field is optional. The second gives all three, so the two edges cover both
                   // lengths that read.
                   EXPECT_FALSE(e[0].d.has_value());
                   EXPECT_EQ(e[1].body, 1u);
                   // Compares an optional with a plain vector, which is true only if a value is
                   // present and equal, so no separate check for presence is needed.
                   EXPECT_EQ(e[1].d, (Vec3{0, 0, 1}));
                 }},
        KindCase{
            "SubRefPositionalShort", fillet("[[0]]"), "invalid length 1, expected struct SubRef with 3 elements", {}},
        KindCase{"SubRefPositionalLong",
                 fillet("[[0, [1, 2, 3], null, 4]]"),
                 "invalid length 4, expected 3 elements in sequence",
                 {}},
        // The name is written by its key only: the positional form keeps its three fields.
        KindCase{"SubRefPositionalWithAName",
                 fillet(R"([[0, [1, 2, 3], null, "e1:end"]])"),
                 "invalid length 4, expected 3 elements in sequence",
                 {}},
        KindCase{"SubRefText", fillet(R"(["e1"])"), "invalid type: string \"e1\", expected struct SubRef", {}},
        // GeoSrc, EntityLink, SketchLinks, WorkRef
        KindCase{"GeoSrcOnlyEl", work_plane(R"({"el": "workAxis", "id": "w1"})"), nullptr,
                 [](const Kind& k) {
                   const auto& g = as<WorkPlane>(k).baseSrc;
                   ASSERT_TRUE(g.has_value());
                   EXPECT_EQ(g->el, "workAxis");
                   // Each optional is tested for holding a value, not for the value itself, so a
                   // body of 0 would count as present here. The id key in the text does not stop
                   // the read.
                   EXPECT_FALSE(g->body || g->p || g->d);
                 }},
        KindCase{"GeoSrcBodyNull", work_plane(R"({"el": "edge", "body": null, "p": [0, 0, 0]})"), nullptr,
                 [](const Kind& k) {
                   // A null body means none in this record, whereas SubRef refuses a null body
                   // because it requires one.
                   EXPECT_FALSE(as<WorkPlane>(k).baseSrc->body.has_value());
                   // A point of three zeros is still a point: only null or an absent key leaves it
                   // empty.
                   EXPECT_TRUE(as<WorkPlane>(k).baseSrc->p.has_value());
                 }},
        KindCase{"GeoSrcWithoutEl", work_plane(R"({"body": 0})"), "missing field `el`", {}},
        KindCase{"GeoSrcElNumber", work_plane(R"({"el": 1})"), "invalid type: integer `1`, expected a string", {}},
        KindCase{
            "GeoSrcPositionalEmpty", work_plane("[]"), "invalid length 0, expected struct GeoSrc with 4 elements", {}},
        KindCase{"GeoSrcPositionalLong",
                 work_plane(R"(["edge", 0, null, null, 5])"),
                 "invalid length 5, expected 4 elements in sequence",
                 {}},
        KindCase{"SketchLinksEmptyPositional", sketch(kPlane, R"(, "sketch": [])"), nullptr,
                 [](const Kind& k) {
                   // An empty list reads as a record that is present but has nothing in it, since
                   // its field may be left out. Records with a required field, such as PathRef,
                   // refuse the same empty list.
                   ASSERT_TRUE(sk(k).sketch.has_value());
                   EXPECT_TRUE(sk(k).sketch->entities.empty());
                 }},
        KindCase{"EntityLinkEmptyAndNull", sketch(kPlane, R"(, "sketch": {"entities": [{}, {"srcM": null}, []]})"),
                 nullptr,
                 [](const Kind& k) {
                   const auto& e = sk(k).sketch->entities;
                   // An empty object, an explicit null and an empty list are three spellings of a
                   // link to nothing. Each must keep its entry, as dropping one would shift the
                   // places of those after it.
                   ASSERT_EQ(e.size(), 3u);
                   EXPECT_FALSE(e[0].srcM || e[1].srcM || e[2].srcM);
                 }},
        KindCase{"EntityLinkPositionalLong",
                 sketch(kPlane, R"(, "sketch": {"entities": [[null, 1]]})"),
                 "invalid length 2, expected 1 element in sequence",
                 {}},
        KindCase{"SketchLinksText",
                 sketch(kPlane, R"(, "sketch": "links")"),
                 "invalid type: string \"links\", expected struct SketchLinks",
                 {}},
        KindCase{"WorkRefText",
                 R"("type": "workAxis", "refs": ["a"])",
                 "invalid type: string \"a\", expected struct WorkRef",
                 {}},
        // PathRef and Section
        KindCase{"PathRefMissingSketch",
                 R"("type": "pipe", "diameter": 1, "path": {"geom": []})",
                 "missing field `sketch`",
                 {}},
        KindCase{"PathRefPositionalEmpty",
                 R"("type": "pipe", "diameter": 1, "path": [])",
                 "invalid length 0, expected struct PathRef with 2 elements",
                 {}},
        KindCase{"PathRefGeomNull",
                 R"("type": "pipe", "diameter": 1, "path": {"sketch": "s", "geom": null})",
                 "invalid type: null, expected a sequence",
                 {}},
        KindCase{"SectionRegionNull",
                 R"("type": "loft", "sections": [{"sketch": "s", "region": null}])",
                 "invalid type: null, expected usize",
                 {}},
        KindCase{"SectionPositionalShort",
                 R"("type": "loft", "sections": [[]])",
                 "invalid length 0, expected struct Section with 3 elements",
                 {}},
        // Geom
        KindCase{"GeomLineWithoutPoints", geoms(R"([{"id": "g", "k": "line"}])"), nullptr,
                 [](const Kind& k) {
                   const auto& g = sk(k).geom.at(0);
                   EXPECT_EQ(g.k, "line");
                   // A line without its points still reads: the reader asks only for id and k and
                   // leaves the points empty, so code that uses them has to check.
                   EXPECT_FALSE(g.a || g.b);
                   // Left out, both flags come out false, but the row GeomConstructionNull shows
                   // that an explicit null is refused.
                   EXPECT_FALSE(g.construction || g.center);
                 }},
        KindCase{"GeomAnyKindAndFrontEndKeys",
                 geoms(R"([{"id": "g", "k": "bezier", "axis": true, "text": "T", "r": null}])"), nullptr,
                 [](const Kind& k) {
                   // The kind is kept as plain text and not held to a fixed set, so one that no
                   // other row uses reads too. The keys axis and text in the same object do not
                   // stop the read either.
                   EXPECT_EQ(sk(k).geom.at(0).k, "bezier");
                   EXPECT_FALSE(sk(k).geom.at(0).r.has_value());
                 }},
        KindCase{"GeomMissingIdBeforeK", geoms("[{}]"), "missing field `id`", {}},
        KindCase{"GeomMissingK", geoms(R"([{"id": "g"}])"), "missing field `k`", {}},
        KindCase{"GeomConstructionNull",
                 geoms(R"([{"id": "g", "k": "line", "construction": null}])"),
                 "invalid type: null, expected a boolean",
                 {}},
        KindCase{"GeomPointWrongLength",
                 geoms(R"([{"id": "g", "k": "point", "a": [1, 2, 3]}])"),
                 "invalid length 3, expected 2 elements in sequence",
                 {}},
        KindCase{"GeomPointNotList",
                 geoms(R"([{"id": "g", "k": "point", "a": {"x": 1, "y": 2}}])"),
                 "invalid type: map, expected an array of length 2",
                 {}},
        KindCase{"GeomPointNullElement",
                 geoms(R"([{"id": "g", "k": "point", "a": [1, null]}])"),
                 "invalid type: null, expected f64",
                 {}},
        KindCase{"GeomPositionalPoint", geoms(R"([["g1", "point"]])"), nullptr,
                 [](const Kind& k) {
                   // Two elements are enough, id and then k, although the error for a shorter list
                   // speaks of all 12 fields.
                   EXPECT_EQ(sk(k).geom.at(0).id, "g1");
                   EXPECT_FALSE(sk(k).geom.at(0).a.has_value());
                 }},
        KindCase{
            "GeomPositionalShort", geoms(R"([["g1"]])"), "invalid length 1, expected struct Geom with 12 elements", {}},
        KindCase{
            "GeomSplinePoles",
            geoms(
                R"([{"id": "s", "k": "spline", "pts": [[0, 0], [1, 1]], "poles": [[0, 0], [0.3, 0], [0.6, 1], [1, 1]]}])"),
            nullptr,
            [](const Kind& k) {
              const auto& g = sk(k).geom.at(0);
              // Stops the test if either list is absent, as both are dereferenced below. The text
              // gives two pts and four poles, so the reader does not tie one count to the other.
              ASSERT_TRUE(g.pts && g.poles);
              EXPECT_EQ(g.pts->size(), 2u);
              // Compared exactly, with no tolerance: 0.3 from the text must give the same double
              // as the literal here, and the integer 0 beside it must read as a floating point
              // number.
              EXPECT_EQ(g.poles->at(1), (Vec2{0.3, 0}));
            }},
        // SegDef and Region
        KindCase{"RegionDisc",
                 regions(R"([{"loops": [[{"k": "circle", "c": [0, 0], "r": 5}]], "area": 78.5, "island": false}])"),
                 nullptr,
                 [](const Kind& k) {
                   // Three levels deep: the region, its first loop, that loop's first segment. The
                   // area and island keys beside loops are skipped, since loops is the only field
                   // a region has.
                   const auto& seg = sk(k).regions.at(0).loops.at(0).at(0);
                   EXPECT_EQ(seg.k, "circle");
                   EXPECT_EQ(seg.r, 5.0);
                   // A circle's segment gives only k, c and r, and a field left out stays empty
                   // instead of becoming 0.
                   EXPECT_FALSE(seg.rot.has_value());
                 }},
        KindCase{"RegionWithoutLoops", regions(R"([{"area": 1}])"), "missing field `loops`", {}},
        KindCase{"RegionLoopsNotListOfLists",
                 regions(R"([{"loops": [{"k": "line"}]}])"),
                 "invalid type: map, expected a sequence",
                 {}},
        KindCase{"RegionPositionalLong", regions("[[[], []]]"), "invalid length 2, expected 1 element in sequence", {}},
        KindCase{
            "RegionPositionalEmpty", regions("[[]]"), "invalid length 0, expected struct Region with 1 element", {}},
        KindCase{"SegDefUnknownKindReads", regions(R"([{"loops": [[{"k": "bezier"}], []]}])"), nullptr,
                 [](const Kind& k) { EXPECT_EQ(sk(k).regions.at(0).loops.size(), 2u); }},
        KindCase{"SegDefWithoutK", regions(R"([{"loops": [[{"a": [0, 0]}]]}])"), "missing field `k`", {}},
        KindCase{"SegDefPositionalLong",
                 regions(R"([[[[["line", null, null, null, null, null, null, null, null, null, 1]]]]])"),
                 "invalid length 11, expected 10 elements in sequence",
                 {}},
        KindCase{"SegDefMTwice",
                 regions(R"([{"loops": [[{"k": "arc", "m": null, "m": [0, 1]}]]}])"),
                 "duplicate field `m`",
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
