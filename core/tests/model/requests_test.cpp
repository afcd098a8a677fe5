// The assembly request and view request readers, read straight from the text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kind_case.h"
#include "model/document.h"
#include "model/requests.h"

namespace korvel {
namespace {

// Feeds JSON texts to the readers of assembly requests, view lists and documents, and compares the
// values read or the exact error, position included. ReqCase rows spell out one text each: a row
// with an error must fail with just that message, a row without one must read and then pass its
// own check. ReqRecord rows list a record's keys instead, and two tests build good and faulty
// texts from that list, with the record set between the parents that lead to it. The expected
// position is worked out there from text lengths, so it depends on how each text is put together.
struct ReqCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, or GoogleTest rejects it.
  const char* name;
  // Owned text rather than a pointer, since some rows are joined from pieces around kM and a
  // pointer into the joined temporary would dangle by the time the test runs.
  std::string text;
  const char* error;  // with position; null when it reads
  // Runs only when the text reads. Rows that expect an error leave it empty with {}, but a row
  // with a null error has to supply one, since calling an empty std::function throws.
  std::function<void(const Req&)> check;
};

class RequestRead : public ::testing::TestWithParam<ReqCase> {};

TEST_P(RequestRead, ReadsOrFails) {
  const ReqCase& c = GetParam();
  auto r = assembly_request_from_json(c.text);
  if (c.error) {
    // An assertion rather than an expectation: it leaves the test at once, so error() is not asked
    // of a result that holds a value.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  } else {
    // A failed read ends the test here and shows the reader's message, so the row's check runs
    // only on a request that was read.
    ASSERT_TRUE(r.ok()) << r.error();
    c.check(r.value());
  }
}

// Twelve numbers, the length the reader demands for m. The 5 stands last, at index 11, so checking
// that one element shows the list was read to its end. The key table further down keeps a pointer
// into this string, which holds because the string is constant and lives as long as the program.
const std::string kM = "[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5]";

// Columns count from 1. An absent field is noticed at the closing brace: {"insts": []} has 13
// characters, hence column 13. A wrong scalar is reported at its last character: the null given
// for name fills columns 36 to 39 and fails at 39. A list or object of the wrong type is reported
// one column before it opens: the object given for doc opens at 20 and fails at 19. A surplus
// value is reported at its first character, as the 1 at column 28 in TrailingValue.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestRead,
    ::testing::Values(
        ReqCase{"Empty", R"({"parts": [], "insts": []})", nullptr,
                [](const Req& r) {
                  // Only parts and insts are required. The text leaves out views, name and path,
                  // and they must come out empty instead of failing the read.
                  EXPECT_TRUE(r.parts.empty() && r.insts.empty() && r.views.empty());
                  EXPECT_EQ(r.name, "");
                  EXPECT_EQ(r.path, "");
                }},
        ReqCase{
            "Full",
            R"({"kind": "export", "parts": [{"doc": "{\"features\": []}", "name": "Bracket", "names": ["Body1"], "colors": [[1, 0.5, 0], null]}],
                    "insts": [{"part": 0, "name": "Bracket:1", "m": )" +
                kM + R"(}, [3, "x", )" + kM + R"(]],
                    "name": "Asm", "path": "/tmp/a.step", "occs": [1, 2],
                    "views": [{"dir": [0, 0, 1], "x": [1, 0, 0]}, {"dir": [0, 0, 1], "x": [1, 0, 0], "section": null},
                              [[0, 0, 1], [1, 0, 0], {"origin": [1, 2, 3]}], [[0, 1, 0], [1, 0, 0], [[4, 5, 6]]]]})",
            nullptr,
            [](const Req& r) {
              // The size is asserted before the elements are indexed. The text also carries the
              // keys kind and occs, which must not stop the read.
              ASSERT_EQ(r.parts.size(), 1u);
              // The part's document arrives as a string and stays text: the reader only undoes the
              // escapes and does not turn it into a document here.
              EXPECT_EQ(r.parts[0].doc, "{\"features\": []}");
              EXPECT_EQ(r.parts[0].names, (std::vector<std::string>{"Body1"}));
              ASSERT_EQ(r.parts[0].colors.size(), 2u);
              EXPECT_EQ(r.parts[0].colors[0], (Vec3{1, 0.5, 0}));
              // A null colour keeps its place in the list as an empty entry, so the colours after
              // it would not move up.
              EXPECT_FALSE(r.parts[0].colors[1].has_value());
              ASSERT_EQ(r.insts.size(), 2u);
              EXPECT_EQ(r.insts[0].m[11], 5.0);
              // The second instance is given as a list, in the order part, name, m. Its part is 3
              // although the request has a single part: the reader does not hold the index against
              // the parts list.
              EXPECT_EQ(r.insts[1].part, 3u);
              EXPECT_EQ(r.insts[1].name, "x");
              EXPECT_EQ(r.name, "Asm");
              ASSERT_EQ(r.views.size(), 4u);
              // The first view leaves section out and the second gives null, and both mean no
              // section.
              EXPECT_FALSE(r.views[0].section || r.views[1].section);
              EXPECT_EQ(r.views[2].section->origin, (Vec3{1, 2, 3}));
              // The section is itself in list form here: the outer brackets are the record and the
              // inner ones its only field, origin. The view before it gives the same record as an
              // object.
              EXPECT_EQ(r.views[3].section->origin, (Vec3{4, 5, 6}));
            }},
        ReqCase{"Positional", R"([[["{}"]], [[0, "a", )" + kM + R"(]], "n"])", nullptr,
                [](const Req& r) {
                  // The part is a list of one element, since doc is the only field it needs. The
                  // request is a list of three, so path and views at its end take their defaults.
                  EXPECT_EQ(r.parts.at(0).doc, "{}");
                  EXPECT_EQ(r.name, "n");
                  EXPECT_EQ(r.path, "");
                }},
        ReqCase{"MissingParts", R"({"insts": []})", "missing field `parts` at line 1 column 13", {}},
        ReqCase{"MissingInsts", R"({"parts": []})", "missing field `insts` at line 1 column 13", {}},
        ReqCase{"PositionalShort",
                R"([[]])",
                "invalid length 1, expected struct Req with 5 elements at line 1 column 4",
                {}},
        ReqCase{"PositionalSurplus", R"([[], [], "", "", [], 1])", "trailing characters at line 1 column 22", {}},
        ReqCase{"NotARecord", "5", "invalid type: integer `5`, expected struct Req at line 1 column 1", {}},
        ReqCase{"NameNull",
                R"({"parts": [], "insts": [], "name": null})",
                "invalid type: null, expected a string at line 1 column 39",
                {}},
        ReqCase{"ViewsNull",
                R"({"parts": [], "insts": [], "views": null})",
                "invalid type: null, expected a sequence at line 1 column 40",
                {}},
        ReqCase{"DuplicatePath",
                R"({"parts": [], "insts": [], "path": "", "path": ""})",
                "duplicate field `path` at line 1 column 45",
                {}},
        ReqCase{"PartWithoutDoc",
                R"({"parts": [{"name": "a"}], "insts": []})",
                "missing field `doc` at line 1 column 24",
                {}},
        ReqCase{"PartDocNotText",
                R"({"parts": [{"doc": {"features": []}}], "insts": []})",
                "invalid type: map, expected a string at line 1 column 19",
                {}},
        ReqCase{"PartPositionalEmpty",
                R"({"parts": [[]], "insts": []})",
                "invalid length 0, expected struct Part with 4 elements at line 1 column 13",
                {}},
        ReqCase{"PartNameNull",
                R"({"parts": [{"doc": "", "names": [null]}], "insts": []})",
                "invalid type: null, expected a string at line 1 column 37",
                {}},
        ReqCase{"ColorShort",
                R"({"parts": [{"doc": "", "colors": [[1, 0]]}], "insts": []})",
                "invalid length 2, expected an array of length 3 at line 1 column 40",
                {}},
        ReqCase{"ColorLong",
                R"({"parts": [{"doc": "", "colors": [[1, 0, 0, 1]]}], "insts": []})",
                "trailing characters at line 1 column 45",
                {}},
        ReqCase{"InstPartNegative",
                R"({"parts": [], "insts": [{"part": -1, "m": []}]})",
                "invalid value: integer `-1`, expected usize at line 1 column 35",
                {}},
        ReqCase{"InstPartFloat",
                R"({"parts": [], "insts": [{"part": 1.0}]})",
                "invalid type: floating point `1.0`, expected usize at line 1 column 36",
                {}},
        ReqCase{"InstPartText",
                R"({"parts": [], "insts": [{"part": "0"}]})",
                "invalid type: string \"0\", expected usize at line 1 column 36",
                {}},
        ReqCase{
            "InstWithoutM", R"({"parts": [], "insts": [{"part": 0}]})", "missing field `m` at line 1 column 35", {}},
        ReqCase{"InstMShort",
                R"({"parts": [], "insts": [{"part": 0, "m": [1, 2]}]})",
                "invalid length 2, expected an array of length 12 at line 1 column 47",
                {}},
        ReqCase{"InstMLong",
                R"({"parts": [], "insts": [{"part": 0, "m": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]}]})",
                "trailing characters at line 1 column 82",
                {}},
        ReqCase{"InstPositionalWithoutName",
                R"({"parts": [], "insts": [[0, )" + kM + R"(]]})",
                "invalid type: sequence, expected a string at line 1 column 28",
                {}},
        ReqCase{"InstPositionalShort",
                R"({"parts": [], "insts": [[0]]})",
                "invalid length 1, expected struct Inst with 3 elements at line 1 column 27",
                {}},
        ReqCase{"ViewPositionalOne",
                R"({"parts": [], "insts": [], "views": [[[0, 0, 1]]]})",
                "invalid length 1, expected struct ViewReq with 3 elements at line 1 column 48",
                {}},
        ReqCase{"ViewWithoutX",
                R"({"parts": [], "insts": [], "views": [{"dir": [0, 0, 1]}]})",
                "missing field `x` at line 1 column 55",
                {}},
        ReqCase{"SectionWithoutOrigin",
                R"({"parts": [], "insts": [], "views": [{"dir": [0, 0, 1], "x": [1, 0, 0], "section": {}}]})",
                "missing field `origin` at line 1 column 85",
                {}},
        ReqCase{"SectionText",
                R"({"parts": [], "insts": [], "views": [{"dir": [0, 0, 1], "x": [1, 0, 0], "section": "a"}]})",
                "invalid type: string \"a\", expected struct SectionReq at line 1 column 86",
                {}},
        ReqCase{"SectionPositionalLong",
                R"({"parts": [], "insts": [], "views": [[[0, 0, 1], [1, 0, 0], [[0, 0, 0], 1]]]})",
                "trailing characters at line 1 column 73",
                {}},
        ReqCase{"DirText",
                R"({"parts": [], "insts": [], "views": [{"dir": "up"}]})",
                "invalid type: string \"up\", expected an array of length 3 at line 1 column 49",
                {}},
        ReqCase{"DirElementNull",
                R"({"parts": [], "insts": [], "views": [{"dir": [0, null, 1]}]})",
                "invalid type: null, expected f64 at line 1 column 53",
                {}},
        ReqCase{"TrailingValue", R"({"parts": [], "insts": []} 1)", "trailing characters at line 1 column 28", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A list of views can be read without a request around it, by the same rules for its records.
// Positions then count from the start of the list itself: the closing brace of the faulty view is
// character 19.
TEST(Requests, ViewListReadsDirectly) {
  auto views = view_reqs_from_json(
      R"([{"dir": [0, 0, 1], "x": [1, 0, 0]}, {"dir": [1, 0, 0], "x": [0, 1, 0], "section": {"origin": [0, 0, 2]}}])");
  ASSERT_TRUE(views.ok()) << views.error();
  ASSERT_EQ(views->size(), 2u);
  EXPECT_EQ((*views)[1].section->origin, (Vec3{0, 0, 2}));
  auto bad = view_reqs_from_json(R"([{"dir": [0, 0, 1]}])");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "missing field `x` at line 1 column 19");
  auto not_list = view_reqs_from_json("null");
  ASSERT_FALSE(not_list.ok());
  EXPECT_EQ(not_list.error(), "invalid type: null, expected a sequence at line 1 column 4");
}

// The key sets of the records read straight from the text (the five request records, the document and
// its meshes), each in its place in a request or a document.
struct ReqRecord {
  // Serves both as the test's name and as the struct name in the expected "invalid length"
  // message, so it has to match the name the reader prints.
  const char* name;
  std::string before;  // the request up to the record
  std::string after;   // and after it
  // In the order of the record's fields: the list form is built in this order, and of several
  // absent required keys the first one here must be the one reported.
  std::vector<test::Key> keys;
  bool document = false;  // read as a kernel document rather than a request
};

void PrintTo(const ReqRecord& r, std::ostream* os) { *os << r.name; }

// The error for the text, or "read"; `pos` is where the fault must lie.
std::string request_error(const std::string& text, std::size_t pos) {
  // The position equals the fault's column, counted from 1, as the texts are all on one line.
  // Where the text is expected to read, the position passed does not matter.
  return test::message_at(assembly_request_from_json(text), pos);
}
// Has the same parameters and return type as request_error, so a test can choose between the two
// in one conditional expression.
std::string document_error(const std::string& text, std::size_t pos) {
  return test::message_at(document_from_json(text), pos);
}

// Both tests below use this fixture, so a record added to the table is tried in its object form
// and in its list form.
class RequestKeySet : public ::testing::TestWithParam<ReqRecord> {};

TEST_P(RequestKeySet, KeysAreNamedOnceWithOneFormAndRequiredInOrder) {
  const ReqRecord& r = GetParam();
  const auto error_of = r.document ? document_error : request_error;
  const auto object = [&](const std::string& m) { return r.before + "{" + m + "}" + r.after; };
  const std::string all = test::members(r.keys);
  // The baseline: with every key present the record reads, so a failure further down comes from
  // the one change made to the text.
  EXPECT_EQ(error_of(object(all), 0), "read");
  const test::Key* first = nullptr;
  for (const test::Key& k : r.keys) {
    SCOPED_TRACE(k.key);
    // Repeated: just after the closing quote of the second key, the last member here.
    std::string text = object(all + ", \"" + k.key + "\": " + k.good);
    // The 3 stands for the colon, the space and the closing brace around the value. For views in
    // Req, with the value [] and nothing after the record, the text ends in five characters past
    // the key's closing quote, which is 3 plus 2.
    EXPECT_EQ(error_of(text, text.size() - r.after.size() - 3 - std::strlen(k.good)),
              std::string("duplicate field `") + k.key + "`");
    // Of another form: just after the refused `true`, the last member here.
    const std::string others = test::members(r.keys, k.key);
    // With one key in the record, as in SectionReq, nothing is left once that key is taken out,
    // and a leading comma would be a syntax error instead of the fault wanted. No field in the
    // table is a boolean, so true is refused by each of them.
    text = object(others + (others.empty() ? "" : ", ") + "\"" + k.key + "\": true");
    EXPECT_EQ(error_of(text, text.size() - r.after.size() - 1),
              std::string("invalid type: boolean `true`, expected ") + k.expecting);
    // Absent: just after the record's closing brace.
    text = object(others);
    // Leaving out an optional key must still read, so this line checks the required flag of each
    // key in both directions.
    EXPECT_EQ(error_of(text, text.size() - r.after.size()),
              k.required ? std::string("missing field `") + k.key + "`" : "read");
    if (k.required && !first) first = &k;
  }
  const std::string text = object(test::members(r.keys, nullptr, true));
  // Here first is dereferenced without a check, so each record in the table needs at least one
  // required key.
  EXPECT_EQ(error_of(text, text.size() - r.after.size()), std::string("missing field `") + first->key + "`");
}

// Positional: a surplus element is "trailing characters" at its first byte, a list that ends before a
// required field fails just after its closing bracket.
TEST_P(RequestKeySet, PositionalFormTakesTheFieldsInOrder) {
  const ReqRecord& r = GetParam();
  const auto error_of = r.document ? document_error : request_error;
  const std::size_t m = r.keys.size();
  // The shortest list that reads, which is the place of the last required field and not the number
  // of required ones. Inst requires part and m but not name between them, so it needs 3 elements.
  std::size_t needed = 0;
  for (std::size_t i = 0; i < m; ++i)
    if (r.keys[i].required) needed = i + 1;
  // Goes one past the number of fields to try a surplus element. For Req, with 5 fields and 2
  // needed, lengths 0 and 1 fail, 2 to 5 read and 6 is too long.
  for (std::size_t n = 0; n <= m + 1; ++n) {
    SCOPED_TRACE(n);
    std::string list;
    for (std::size_t i = 0; i < n && i < m; ++i) list += std::string(i ? ", " : "") + r.keys[i].good;
    // Taken before the surplus is appended: the opening bracket, the values and a comma with its
    // space come before it. For Req the values take 18 characters when each is two long, giving 1
    // + 18 + 2 = 21, and the 1 added below makes column 22, as in PositionalSurplus above.
    const std::size_t surplus = r.before.size() + 1 + list.size() + 2;
    if (n > m) list += ", 7";
    const std::string text = r.before + "[" + list + "]" + r.after;
    // Three outcomes by length: too long, ending before a required field, or readable. The short
    // case reports the length found but names the full number of fields, not the number needed, so
    // a list of one for Req says "expected struct Req with 5 elements".
    if (n > m)
      EXPECT_EQ(error_of(text, surplus + 1), "trailing characters");
    else if (n < needed)
      EXPECT_EQ(error_of(text, text.size() - r.after.size()),
                "invalid length " + std::to_string(n) + ", expected struct " + r.name + " with " + std::to_string(m) +
                    (m == 1 ? " element" : " elements"));
    else
      EXPECT_EQ(error_of(text, 0), "read");
  }
}

// The text around each record supplies the required fields of its parents, or the complete record
// could not read: a view needs parts and insts beside it, and a section also needs dir and x. The
// last two records are read as documents, which the closing true selects.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestKeySet,
    ::testing::Values(ReqRecord{"Req",
                                "",
                                "",
                                {{"parts", R"([{"doc": "{}"}])", "a sequence", true},
                                 {"insts", "[]", "a sequence", true},
                                 {"name", R"("Assembly1")", "a string", false},
                                 {"path", R"("/tmp/a.step")", "a string", false},
                                 {"views", "[]", "a sequence", false}}},
                      ReqRecord{"Part",
                                R"({"insts": [], "parts": [)",
                                "]}",
                                {{"doc", R"("{\"features\": []}")", "a string", true},
                                 {"name", R"("Bracket")", "a string", false},
                                 {"names", R"(["Body1"])", "a sequence", false},
                                 {"colors", "[null, [1, 0, 0]]", "a sequence", false}}},
                      ReqRecord{"Inst",
                                R"({"parts": [], "insts": [)",
                                "]}",
                                {{"part", "0", "usize", true},
                                 {"name", R"("Bracket:1")", "a string", false},
                                 {"m", kM.c_str(), "an array of length 12", true}}},
                      ReqRecord{"ViewReq",
                                R"({"parts": [], "insts": [], "views": [)",
                                "]}",
                                {{"dir", "[0, 0, 1]", "an array of length 3", true},
                                 {"x", "[1, 0, 0]", "an array of length 3", true},
                                 {"section", R"({"origin": [0, 0, 2]})", "struct SectionReq", false}}},
                      ReqRecord{
                          "SectionReq",
                          R"({"parts": [], "insts": [], "views": [{"dir": [0, 0, 1], "x": [1, 0, 0], "section": )",
                          "}]}",
                          {{"origin", "[0, 0, 2]", "an array of length 3", true}}},
                      ReqRecord{"Document",
                                "",
                                "",
                                {{"features", R"([{"id": "a", "type": "ucs"}])", "a sequence", true},
                                 {"meshes", "[]", "a sequence", false}},
                                true},
                      ReqRecord{"MeshData",
                                R"({"features": [], "meshes": [)",
                                "]}",
                                {{"id", R"("m")", "a string", true},
                                 {"positions", "[0, 1.5, -2]", "a sequence", true},
                                 {"indices", "[0, 1, 2]", "a sequence", true}},
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
