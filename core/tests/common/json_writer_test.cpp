// The JSON writer façade: number forms, string quoting and buffered values written back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/json/writer.h"
#include "parsed_value.h"

namespace korvel {
namespace {

struct NumberCase {
  double v;
  const char* text;
};

// Whole numbers keep a ".0", so they still read as floating point. In these cases plain digits run
// from 1e-5 up to 1e15, while 1e-6 and 1e16 take an exponent. 0.1 + 0.2 needs all its 17 digits to
// read back to the same double. NaN and the infinities have no JSON form and become null.
TEST(JsonDoubleForm, IsShortestRoundTripWithPointZero) {
  const NumberCase cases[] = {{100000.0, "100000.0"},
                              {1000.0, "1000.0"},
                              {5.0, "5.0"},
                              {-3.0, "-3.0"},
                              {0.0, "0.0"},
                              {-0.0, "-0.0"},
                              {0.5, "0.5"},
                              {0.1 + 0.2, "0.30000000000000004"},
                              {17.320508075688775, "17.320508075688775"},
                              {1e15, "1000000000000000.0"},
                              {1e16, "1e16"},
                              {1.2345e20, "1.2345e20"},
                              {0.0001, "0.0001"},
                              {1.5e-5, "0.000015"},
                              {1e-5, "0.00001"},
                              {1e-6, "1e-6"},
                              {-2.5e-7, "-2.5e-7"},
                              {123456.789, "123456.789"},
                              {std::numeric_limits<double>::quiet_NaN(), "null"},
                              {std::numeric_limits<double>::infinity(), "null"},
                              {-std::numeric_limits<double>::infinity(), "null"}};
  for (const auto& c : cases) {
    // The writer appends, so each case starts from an empty string.
    std::string out;
    append_json_number(out, c.v);
    EXPECT_EQ(out, c.text);
  }
}

// The float overload must work on the float itself: 0.1f widened to double first would print as
// 0.10000000149011612. Its exponent also starts earlier, at 1e14, where a double is still written
// out.
TEST(JsonFloatForm, UsesSinglePrecisionShortestDigits) {
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"}, {1.5f, "1.5"}, {100000.f, "100000.0"}, {-12.25f, "-12.25"}, {1e14f, "1e14"}};
  for (const auto& [v, text] : cases) {
    std::string out;
    append_json_number(out, v);
    EXPECT_EQ(out, text) << text;
  }
}

TEST(JsonStringForm, EscapesAndReplacesInvalidUtf8) {
  // The text with a NUL is built with its length, or it would end at that byte. A broken sequence
  // gives one U+FFFD as a whole, not one per byte: the two overlong bytes and the three surrogate
  // bytes each shrink to a single mark.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\r\b\f", "\"a\\nb\\tc\\r\\b\\f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82\""},
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
      {"cut \xe2\x82", "\"cut \xef\xbf\xbd\""},
      {"overlong \xc0\xaf", "\"overlong \xef\xbf\xbd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \xef\xbf\xbd\""},
  };
  for (const auto& [in, expected] : cases) {
    std::string out;
    append_json_string(out, in);
    EXPECT_EQ(out, expected);
  }
}

TEST(Json, WrittenTextReadsBackToTheSameValue) {
  const char* texts[] = {
      R"({"a":[1,-2,0.5,-0,1e300,5e-324,18446744073709551615],"b":{"c":"d\u00e9\ud83d\ude00\n\""},"e":[true,false,null],"f":[],"g":{}})",
      R"([[[]],{"k":{"k":[1.25]}}])",
  };
  for (const char* text : texts) {
    Value first = parsed(text);
    std::string written = json_text(first);
    Value again = parsed(written);
    EXPECT_EQ(json_text(again), written) << text;
  }
  Value v = parsed(R"({"a":[1,-2,0.5],"s":"q\"\n"})");
  // This input is already in the writer's form and must come back byte for byte: integers that
  // were read stay without ".0".
  EXPECT_EQ(json_text(v), R"({"a":[1,-2,0.5],"s":"q\"\n"})");
  Value f = parsed(R"([-0, 1e300, 18446744073709551615])");
  Value back = parsed(json_text(f));
  ASSERT_EQ(back.items.size(), 3u);
  // Minus zero has to be read as a float, since an integer cannot hold its sign.
  EXPECT_EQ(back.items[0].type, Value::Type::Float);
  // The sign bit is tested because -0.0 == 0.0 is true.
  EXPECT_TRUE(std::signbit(back.items[0].f)) << "the sign of minus zero survives";
  EXPECT_EQ(back.items[1].f, 1e300);
  // The largest 64-bit unsigned value: a double would round it, so it has to stay an integer both
  // ways.
  EXPECT_EQ(back.items[2].u, 18446744073709551615u);
}

TEST(Json, QuoteEscapesWhatJsonAndScriptsNeed) {
  EXPECT_EQ(json_quote("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
  // U+2028 and U+2029 can end a line inside a script, so they are escaped. The ellipsis shares
  // their first two bytes and must stay as it is, which shows that the third byte is looked at.
  EXPECT_EQ(json_quote("\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA6"), "\"\\u2028\\u2029\xE2\x80\xA6\"");
}

// Unlike `append_json_number`, this form writes 35 and not 35.0, and spells out 1e16 and 2.5e-7 in
// full digits.
TEST(JsonPlainNumber, HasNoExponentNoPointZeroAndNullForWhatJsonCannotCarry) {
  const std::pair<double, const char*> cases[] = {
      {35.0, "35"},
      {37.5, "37.5"},
      {-0.0, "-0"},
      {2.5e-7, "0.00000025"},
      {1e16, "10000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(shortest_number(v), text) << text;
}

TEST(JsonQuoting, BothWritersAgreeOnValidTextAndOnlyTheSummaryFormReplacesBadBytes) {
  // Holds U+2028 too, so both writers have to escape it in the same way.
  const std::string valid[] = {"plain", "q\"\\\n\t\x01", "caf\xc3\xa9 \xe2\x80\xa8", std::string("nul\0x", 5)};
  for (const std::string& text : valid) {
    std::string appended;
    append_json_string(appended, text);
    EXPECT_EQ(appended, json_quote(text)) << text;
    const Value back = parsed(appended);
    EXPECT_EQ(back.s, text) << "the literal reads back to the same text";
  }
  std::string appended;
  append_json_string(appended, "bad \xff");
  EXPECT_EQ(appended, "\"bad \xef\xbf\xbd\"");
  // The byte 0xff can never occur in UTF-8; once replaced, the literal can be parsed again, though
  // the original byte is lost.
  EXPECT_TRUE(parsed(appended).type == Value::Type::String) << "replaced bytes keep the literal readable";
}

}  // namespace
}  // namespace korvel
