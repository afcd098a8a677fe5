// The JSON text itself: syntax faults, their positions, the nesting limit and number edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "common/json/json_text.h"
#include "common/json/literals.h"
#include "common/utf8.h"
#include "model/document.h"

namespace korvel {
namespace {

// Checks the JSON layer from the text upward: which texts the reader refuses, with what message
// and position, how deep it nests, how it reads numbers, and how numbers are written back. Most
// cases go through document_from_json, so small helpers wrap a value in just enough document to
// reach one path: a skipped top-level value, or a value buffered inside a feature. Others call
// json::parse_value or the number writer directly. The last test holds the UTF-8 check, the reader
// and the replacement against one another.
struct SyntaxCase {
  const char* name;
  std::string text;
  const char* error;  // full text with position
};

class SyntaxFault : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxFault, FailsWithMessageAndPosition) {
  auto r = document_from_json(GetParam().text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), GetParam().error);
}

// Unknown top-level keys are skipped, so their values exercise the syntax checks alone.
std::string skipped(const std::string& value) { return "{\"features\": [], \"x\": " + value; }

// The prefix that skipped() adds is 22 bytes long, so the value under test starts at column 23: in
// `[1 2]` the 2 where a comma was due is column 26. When the text ends too early, the column is
// that of the last byte, or 0 for an empty text. A newline starts a new line at column 0; a
// carriage return counts as an ordinary byte, and so does each byte of a multi-byte character.
INSTANTIATE_TEST_SUITE_P(
    Json, SyntaxFault,
    ::testing::Values(
        SyntaxCase{"Empty", "", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"OnlyWhitespace", " \n ", "EOF while parsing a value at line 2 column 1"},
        SyntaxCase{"ByteOrderMark", "\xEF\xBB\xBF{\"features\": []}", "expected value at line 1 column 1"},
        SyntaxCase{"SecondValue", "{\"features\": []} {}", "trailing characters at line 1 column 18"},
        SyntaxCase{"EofInList", "{\"features\": [", "EOF while parsing a list at line 1 column 14"},
        SyntaxCase{"EofInObject", "{\"features\": []", "EOF while parsing an object at line 1 column 15"},
        SyntaxCase{"EofInString", skipped("\"abc"), "EOF while parsing a string at line 1 column 26"},
        SyntaxCase{"MissingColon", "{\"features\" []}", "expected `:` at line 1 column 13"},
        SyntaxCase{"ListSeparator", skipped("[1 2]}"), "expected `,` or `]` at line 1 column 26"},
        SyntaxCase{"ObjectSeparator", skipped("{\"a\": 1 \"b\": 2}}"), "expected `,` or `}` at line 1 column 31"},
        SyntaxCase{"BadIdent", skipped("nul}"), "expected ident at line 1 column 26"},
        SyntaxCase{"TrueTypo", skipped("tru }"), "expected ident at line 1 column 26"},
        SyntaxCase{"NotAValue", skipped("'a'}"), "expected value at line 1 column 23"},
        SyntaxCase{"KeyNotString", skipped("{a: 1}}"), "key must be a string at line 1 column 24"},
        SyntaxCase{"BadEscape", skipped("\"a\\x\"}"), "invalid escape at line 1 column 26"},
        SyntaxCase{"BadHexEscape", skipped("\"\\u12G4\"}"), "invalid escape at line 1 column 28"},
        SyntaxCase{"LeadingZero", skipped("01}"), "invalid number at line 1 column 24"},
        SyntaxCase{"MinusAlone", skipped("-x}"), "invalid number at line 1 column 24"},
        SyntaxCase{"DotWithoutDigit", skipped("1.e5}"), "invalid number at line 1 column 25"},
        SyntaxCase{"ExponentWithoutDigit", skipped("1e}"), "invalid number at line 1 column 25"},
        SyntaxCase{"LeadingPlus", skipped("+1}"), "expected value at line 1 column 23"},
        SyntaxCase{"NaN", skipped("NaN}"), "expected value at line 1 column 23"},
        SyntaxCase{"Overflow", skipped("1e400}"), "number out of range at line 1 column 27"},
        SyntaxCase{"RawControl", skipped("\"a\tb\"}"),
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 25"},
        SyntaxCase{"LoneTrailingSurrogate", skipped("\"\\uDC00\"}"),
                   "lone leading surrogate in hex escape at line 1 column 29"},
        SyntaxCase{"LeadingSurrogateAlone", skipped("\"\\uD800x\"}"),
                   "unexpected end of hex escape at line 1 column 30"},
        SyntaxCase{"LeadingSurrogateThenOther", skipped("\"\\uD800\\u0041\"}"),
                   "lone leading surrogate in hex escape at line 1 column 35"},
        SyntaxCase{"InvalidUtf8", skipped("\"\xC3\x28\"}"), "invalid unicode code point at line 1 column 25"},
        SyntaxCase{"TrailingCommaList", skipped("[1,]}"), "trailing comma at line 1 column 26"},
        SyntaxCase{"TrailingCommaObject", skipped("{\"a\":1,}}"), "trailing comma at line 1 column 30"},
        SyntaxCase{"CommentNotJson", "{\"features\": [] /* c */}", "expected `,` or `}` at line 1 column 17"},
        SyntaxCase{"ColumnsCountBytes", "{\"x\": \"\xC3\xA9\xC3\xA9\",\n\t\"features\": 5}",
                   "invalid type: integer `5`, expected a sequence at line 2 column 14"},
        SyntaxCase{"CarriageReturnIsOrdinary", "{\r\"features\": 5}",
                   "invalid type: integer `5`, expected a sequence at line 1 column 15"}),
    [](const auto& info) { return std::string(info.param.name); });

// The document is a raw literal, so the backslashes reach the reader undecoded. The two halves
// D83D and DE00 join into the code point 1F600, which is the four bytes F0 9F 98 80 in UTF-8.
TEST(Json, AcceptsEscapesAndSurrogatePairsInTexts) {
  auto r = document_from_json(R"({"features": [{"id": "a\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00", "type": "ucs"}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->features[0].id, "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
}

// Repeats the opening byte, then the inner text, then the closing byte: depth 3 with brackets
// gives [[[]]]. The two bytes need not match, which one test uses to place a fault at the
// innermost level.
std::string nested(int depth, char open, char close, const std::string& inner = "") {
  return std::string(static_cast<std::size_t>(depth), open) + inner +
         std::string(static_cast<std::size_t>(depth), close);
}

// The document's brace is level 1: a feature's buffered value nests from level 4.
std::string feature_with_value(const std::string& value) {
  // 46 bytes stand before the value, so the n-th bracket of a nested value is at column 46 + n.
  return "{\"features\": [{\"id\": \"u\", \"type\": \"ucs\", \"v\": " + value + "}]}";
}

// The two depths hold the limit from both sides: a change by one level in either direction fails
// one of them.
TEST(Json, NestingLimitCountsDecodedLevels) {
  // 3 levels before the value, so 124 nested lists make 127 levels and read.
  EXPECT_TRUE(document_from_json(feature_with_value(nested(124, '[', ']'))).ok());
  auto r = document_from_json(feature_with_value(nested(125, '[', ']')));
  ASSERT_FALSE(r.ok());
  // the 125th list is the 128th level; its bracket is the 171st byte
  EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 171");
}

// The nesting limit does not apply to the value of an unknown top-level key. 200000 levels must
// pass without using up the call stack, and the brackets must still be matched.
TEST(Json, SkippedValuesNestDeeperWithoutRecursion) {
  std::string deep = nested(200000, '[', ']');
  auto r = document_from_json("{\"skip\": " + deep + ", \"features\": []}");
  EXPECT_TRUE(r.ok()) << r.error();
  // Nine bytes stand before the value and 200000 opening brackets follow, so the first closing
  // brace is byte 200010.
  auto bad = document_from_json("{\"skip\": " + nested(200000, '[', '}') + ", \"features\": []}");
  ASSERT_FALSE(bad.ok());
  // a closing brace where a list element must begin
  EXPECT_EQ(bad.error(), "expected value at line 1 column 200010");
}

// Unlike skipped values, buffered ones are held to the limit, so input this deep has to come back
// as an error.
TEST(Json, DeepBufferedValueFailsInsteadOfOverflowing) {
  auto r = document_from_json(feature_with_value(nested(100000, '{', '}', "")));
  ASSERT_FALSE(r.ok());
  // Braces fail for another reason than depth: the second brace stands where the first object's
  // key must be.
  EXPECT_NE(r.error().find("key must be a string"), std::string::npos) << r.error();
  auto lists = document_from_json(feature_with_value(nested(100000, '[', ']')));
  ASSERT_FALSE(lists.ok());
  // The same column as with 125 lists: reading stops at the bracket that passes the limit, however
  // many follow.
  EXPECT_EQ(lists.error(), "recursion limit exceeded at line 1 column 171");
}

// Members are kept as a list in the order written, so both `a` keys survive; whoever looks up a
// key decides which one counts.
TEST(Json, WholeValueKeepsKindsOrderAndRepeatedKeys) {
  auto v = json::parse_value(" {\"a\": [1, -2, 2.0, \"\\u00e9\", true, null], \"a\": {}} \n");
  ASSERT_TRUE(v.ok()) << v.error();
  ASSERT_EQ(v->type, Value::Type::Object);
  ASSERT_EQ(v->members.size(), 2u);
  EXPECT_EQ(v->members[1].first, "a");
  EXPECT_EQ(v->members[1].second.type, Value::Type::Object);
  const auto& items = v->members[0].second.items;
  ASSERT_EQ(items.size(), 6u);
  // The way a number is written decides its type: 1 is unsigned, -2 is signed and 2.0 is floating
  // point although it is whole.
  const Value::Type kinds[] = {Value::Type::UInt,   Value::Type::Int,  Value::Type::Float,
                               Value::Type::String, Value::Type::Bool, Value::Type::Null};
  for (std::size_t k = 0; k < items.size(); ++k) EXPECT_EQ(items[k].type, kinds[k]) << k;
  EXPECT_EQ(items[1].i, -2);
  EXPECT_EQ(items[2].f, 2.0);
  EXPECT_EQ(items[3].s, "\xC3\xA9");
}

// Here the value is the whole text, with no document levels around it, so it takes 128 lists to
// pass the limit, against 125 inside a feature.
TEST(Json, WholeValueFaultsCarryTheReadersTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"a\": 1} 2", "trailing characters at line 1 column 10"},
      {"{\"a\":\n tru}", "expected ident at line 2 column 5"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {nested(128, '[', ']'), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& [text, error] : cases) {
    auto v = json::parse_value(text);
    ASSERT_FALSE(v.ok()) << text;
    EXPECT_EQ(v.error(), error) << text;
  }
  // Asks for a failure alone; the exact text is covered by the 128-level row.
  auto deep = json::parse_value(nested(100000, '[', ']'));
  ASSERT_FALSE(deep.ok()) << "deep input is refused, not a stack overflow";
}

struct NumberCase {
  const char* text;
  double value;
};

class NumberValue : public ::testing::TestWithParam<NumberCase> {};

// A number parameter holds the double nearest to the text; only overflow fails.
TEST_P(NumberValue, ReadsNearestDouble) {
  // The radius is a kind's own number, so these texts take the path through the feature's buffer.
  auto r = document_from_json(std::string(R"({"features": [{"id": "a", "type": "fillet", "edges": [], "radius": )") +
                              GetParam().text + "}]}");
  ASSERT_TRUE(r.ok()) << r.error();
  const double got = std::get<Fillet>(r->features[0].kind).radius;
  EXPECT_EQ(got, GetParam().value);
  // Minus zero equals zero, so without the sign check the rows for -0 and -1e-400 would pass with
  // the sign lost.
  EXPECT_EQ(std::signbit(got), std::signbit(GetParam().value));
}

// The rows sit at the edges of rounding. 2.5e-324 is just over half the smallest positive double
// and rounds up to it, while 1e-400 falls to zero. 1.7976931348623158e308 is above the largest
// double but nearer to it than to the next step, so it reads as the largest. The last digits of
// the 64-bit integer limits are lost, since a double has 53 bits. A zero stays zero whatever its
// exponent.
INSTANTIATE_TEST_SUITE_P(Json, NumberValue,
                         ::testing::Values(NumberCase{"1e-400", 0.0}, NumberCase{"-1e-400", -0.0},
                                           NumberCase{"-0", -0.0}, NumberCase{"-0.0", -0.0},
                                           NumberCase{"0e99999999999999999999", 0.0},
                                           NumberCase{"2.5e-324", 4.9406564584124654e-324},
                                           NumberCase{"1.7976931348623158e308", 1.7976931348623157e308},
                                           NumberCase{"123456789012345678901234567890", 1.2345678901234568e29},
                                           NumberCase{"-9223372036854775809", -9223372036854775808.0},
                                           NumberCase{"18446744073709551615", 18446744073709551615.0},
                                           NumberCase{"0.1E+2", 10.0}));

TEST(Json, NumbersBeyondTheDoubleRangeFail) {
  // The first text differs by one in its last digit from the largest row that still reads, so the
  // two enclose the point where rounding turns into overflow.
  for (const char* n : {"1.7976931348623159e308", "1e99999999999999999999", "-1e400"}) {
    const std::string doc = std::string(R"({"features": [{"id": "a", "type": "ucs", "x": )") + n + "}]}";
    auto r = document_from_json(doc);
    // The document ends in three bytes after the number, hence the size minus 3 below.
    ASSERT_FALSE(r.ok()) << n;
    // placed just after the number's last byte
    EXPECT_EQ(r.error(), "number out of range at line 1 column " + std::to_string(doc.size() - 3)) << n;
  }
}

struct FloatCase {
  double value;
  const char* text;
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, ShortestFormWithFractionOrExponent) {
  EXPECT_EQ(json::format_float(GetParam().value), GetParam().text);
}

// The switches to exponent form are held from both sides: 1e15 is written out and 1e16 is not,
// 1e-5 is written out and 1e-6 is not. Whole numbers that are written out gain ".0", so they read
// back as floating point; a text with an exponent needs none.
INSTANTIATE_TEST_SUITE_P(
    Json, FloatText,
    ::testing::Values(FloatCase{3.0, "3.0"}, FloatCase{0.5, "0.5"}, FloatCase{1e21, "1e21"}, FloatCase{-0.0, "-0.0"},
                      FloatCase{0.0, "0.0"}, FloatCase{1.5, "1.5"}, FloatCase{-2500.0, "-2500.0"},
                      FloatCase{0.1, "0.1"}, FloatCase{1e15, "1000000000000000.0"}, FloatCase{1e16, "1e16"},
                      FloatCase{1.25e16, "1.25e16"}, FloatCase{0.0001, "0.0001"}, FloatCase{1e-5, "0.00001"},
                      FloatCase{1e-6, "1e-6"}, FloatCase{1.5e-7, "1.5e-7"}, FloatCase{123456.789, "123456.789"},
                      FloatCase{5e-324, "5e-324"}, FloatCase{1.7976931348623157e308, "1.7976931348623157e308"}));

// How an error names the value it refuses, alike for values read from the text and from a feature's buffer.
struct FoundCase {
  const char* name;
  const char* value;  // JSON text
  // The part of the error text between "invalid type: " and ", expected".
  const char* found;
};

class FoundText : public ::testing::TestWithParam<FoundCase> {};

TEST_P(FoundText, NamesTheRefusedValue) {
  const FoundCase& c = GetParam();
  // No single key refuses both texts and everything else, so the first byte of the value chooses
  // the key it is placed under.
  const bool text = c.value[0] == '"';
  // Read directly: a feature's `suppressed` refuses texts, its `id` everything else.
  const std::string direct =
      std::string(R"({"features": [{)") + (text ? R"("id": "f", "suppressed": )" : R"("id": )") + c.value;
  auto d = document_from_json(direct + R"(, "type": "ucs"}]})");
  ASSERT_FALSE(d.ok());
  const std::string expecting = text ? "a boolean" : "a string";
  // `direct` ends with the value, so its size is the column of the value's last byte, where
  // scalars are blamed. Lists and objects are blamed just before their opening bracket: with `[1,
  // [2]]` under `id` the text is 29 bytes, less 8 for the value, which gives column 21.
  const std::size_t at = c.value[0] == '[' || c.value[0] == '{' ? direct.size() - std::strlen(c.value) : direct.size();
  EXPECT_EQ(d.error(), std::string("invalid type: ") + c.found + ", expected " + expecting + " at line 1 column " +
                           std::to_string(at));
  // Buffered: an extrusion's `distance` refuses texts, its `sketch` everything else.
  const std::string doc = std::string(R"({"features": [{"id": "f", "type": "extrude", ")") +
                          (text ? "sketch\": \"s\", \"distance" : "distance\": 1, \"sketch") + "\": " + c.value + "}]}";
  auto b = document_from_json(doc);
  ASSERT_FALSE(b.ok());
  // A value read from the buffer has lost its own place, so the fault is put at the feature's
  // closing brace. The document ends in `}]}`, and the first of these three bytes is at the size
  // minus 2.
  EXPECT_EQ(b.error(), std::string("invalid type: ") + c.found + ", expected " + (text ? "f64" : "a string") +
                           " at line 1 column " + std::to_string(doc.size() - 2));
}

// The name comes from the value as read, not from its spelling: 3e0 is called 3.0, 1E21 is 1e21
// and 1e-400 is 0.0. Integers keep their digits up to the 64-bit limits; one below the smallest
// signed value turns into floating point. Texts are decoded and quoted again, so `\/` becomes a
// plain slash, while quotes, backslashes and line breaks are escaped once more.
INSTANTIATE_TEST_SUITE_P(
    Json, FoundText,
    ::testing::Values(
        FoundCase{"Null", "null", "null"}, FoundCase{"True", "true", "boolean `true`"},
        FoundCase{"False", "false", "boolean `false`"}, FoundCase{"Zero", "0", "integer `0`"},
        FoundCase{"LargestUnsigned", "18446744073709551615", "integer `18446744073709551615`"},
        FoundCase{"SmallestSigned", "-9223372036854775808", "integer `-9223372036854775808`"},
        FoundCase{"Negative", "-3", "integer `-3`"}, FoundCase{"FloatWithZeroFraction", "2.0", "floating point `2.0`"},
        FoundCase{"Exponent", "3e0", "floating point `3.0`"}, FoundCase{"MinusZero", "-0", "floating point `-0.0`"},
        FoundCase{"BeyondSigned", "-9223372036854775809", "floating point `-9.223372036854776e18`"},
        FoundCase{"Large", "1E21", "floating point `1e21`"}, FoundCase{"Underflow", "1e-400", "floating point `0.0`"},
        FoundCase{"PlainText", R"("abc")", R"(string "abc")"},
        FoundCase{"EscapedText", R"("q\"b\\s\/\n\t\r")", R"(string "q\"b\\s/\n\t\r")"},
        FoundCase{"UnicodeText", R"("\u00e9\ud83d\ude00")", "string \"\xC3\xA9\xF0\x9F\x98\x80\""},
        FoundCase{"EmptyText", R"("")", R"(string "")"}, FoundCase{"List", "[1, [2]]", "sequence"},
        FoundCase{"Object", R"({"a": {}})", "map"}),
    [](const auto& info) { return std::string(info.param.name); });

// The one number writer in both its forms: the same shortest digits; the JSON form keeps ".0" on whole
// numbers and switches to exponents far from the point, the plain form never does either.
TEST(NumberWriter, BothFormsWriteTheSameShortestDigits) {
  struct Row {
    double value;
    const char* json;
    // A std::string, unlike the JSON text, because the rows for the smallest and the largest
    // double build their long runs of zeros.
    std::string plain;
  };
  // The plain lengths follow from the exponents: 5e-324 has its digit in the 324th decimal place,
  // after 323 zeros, and the largest double has 309 digits, 17 of its own and 292 zeros. The sum
  // 0.1 + 0.2 needs 17 digits, since 0.3 would read back as a different double.
  const Row rows[] = {
      {3.0, "3.0", "3"},
      {-92.5, "-92.5", "-92.5"},
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {100000.0, "100000.0", "100000"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {1e16, "1e16", "10000000000000000"},
      {1.5e20, "1.5e20", "150000000000000000000"},
      {0.00001, "0.00001", "0.00001"},
      {1.5e-7, "1.5e-7", "0.00000015"},
      {5e-324, "5e-324", "0." + std::string(323, '0') + "5"},
      {1.7976931348623157e308, "1.7976931348623157e308", "17976931348623157" + std::string(292, '0')},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(json::number_text(r.value, json::NumberForm::Json), r.json);
    EXPECT_EQ(json::number_text(r.value, json::NumberForm::Plain), r.plain);
    // Either text reads back as the same number.
    EXPECT_EQ(std::strtod(r.json, nullptr), r.value) << r.json;
    // Holds the plain form to the same round trip. The sign of minus zero is covered by the text
    // comparison above, because this one treats both zeros as equal.
    EXPECT_EQ(std::strtod(r.plain.c_str(), nullptr), r.value) << r.plain;
  }
}

// The check, the reader and the replacement read UTF-8 the same way: a text the check accepts reads
// as a JSON string and is kept as it is; any other is refused by both and changed by the replacement.
TEST(Utf8, CheckReaderAndReplacementAgree) {
  // The sequences sit around the borders of UTF-8: the last code point, F4 8F BF BF, and the first
  // beyond it; both neighbours of the surrogate range and a surrogate itself; longer encodings
  // than needed, such as C0 AF; stray continuation bytes; and sequences cut short.
  const char* texts[] = {
      "plain",        "caf\xC3\xA9",      "\xE2\x82\xAC",     "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
      "\xC0\xAF",     "\xC1\xBF",         "\xE0\x80\xAF",     "\xE0\x9F\xBF",     "\xED\xA0\x80",
      "\xED\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80",
      "\xFF",         "\xC3\x28",         "a\xE2\x82",        "\xE2\x82z",        "\xEE\x80\x80",
  };
  for (const char* t : texts) {
    const std::string text = t;
    // The expectation is taken from the check itself, so this test shows that the three agree, not
    // which of the texts are valid.
    const bool valid = is_valid_utf8(text);
    EXPECT_EQ(sanitize_utf8(text) == text, valid) << ::testing::PrintToString(text);
    // None of the texts holds a quote, a backslash or a control character, so once quoted, the
    // encoding is the one thing the reader can refuse. In the text that is cut short at its end,
    // the closing quote stands where a continuation byte was due.
    EXPECT_EQ(json::parse_value("\"" + text + "\"").ok(), valid) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace korvel
