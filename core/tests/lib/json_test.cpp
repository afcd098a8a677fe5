// The JSON helpers of the commands: member lookup, type names in error texts, and the writer.
#include <gtest/gtest.h>

#include <cmath>

#include "json.h"

namespace korvel {
namespace {

Value parsed(std::string_view text) {
  auto v = json::parse_value(text);
  EXPECT_TRUE(v.ok()) << text << ": " << v.error();
  return v.ok() ? std::move(*v) : Value{};
}

TEST(Json, MemberLookupTakesTheFirstOfThatNameAndIgnoresNonObjects) {
  Value v = parsed(R"({"a": 1, "b": "x", "a": 2})");
  ASSERT_TRUE(json_member(v, "a"));
  EXPECT_EQ(json_member(v, "a")->u, 1u);
  EXPECT_EQ(json_member(v, "b")->s, "x");
  EXPECT_EQ(json_member(v, "c"), nullptr);
  EXPECT_EQ(json_member(parsed("[1]"), "a"), nullptr);
}

TEST(Json, TypeNamesCoverEveryKindOfValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},    {"false", "a boolean"}, {"3", "a number"}, {"-3", "a number"},
      {"3.5", "a number"}, {"\"3\"", "a string"},  {"[]", "a list"},  {"{}", "an object"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(json_type_name(parsed(text)), name) << text;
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
  EXPECT_EQ(json_text(v), R"({"a":[1,-2,0.5],"s":"q\"\n"})");
  Value f = parsed(R"([-0, 1e300, 18446744073709551615])");
  Value back = parsed(json_text(f));
  ASSERT_EQ(back.items.size(), 3u);
  EXPECT_EQ(back.items[0].type, Value::Type::Float);
  EXPECT_TRUE(std::signbit(back.items[0].f)) << "the sign of minus zero survives";
  EXPECT_EQ(back.items[1].f, 1e300);
  EXPECT_EQ(back.items[2].u, 18446744073709551615u);
}

TEST(Json, QuoteEscapesWhatJsonAndScriptsNeed) {
  EXPECT_EQ(json_quote("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
  EXPECT_EQ(json_quote("\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA6"), "\"\\u2028\\u2029\xE2\x80\xA6\"");
}

}  // namespace
}  // namespace korvel
