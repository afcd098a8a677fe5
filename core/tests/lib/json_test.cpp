// The JSON reader behind command arguments: values, escapes and errors with their position.
#include <gtest/gtest.h>

#include "json.h"

namespace korvel {
namespace {

TEST(Json, ReadsNestedValuesAndKeepsTheirSource) {
  auto v = parse_json(R"( {"a": [1, -2.5e2, true, null], "b": {"c": "d\u00e9\ud83d\ude00"}} )");
  ASSERT_TRUE(v.ok()) << v.error();
  const JsonValue* a = v->find("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->source, "[1, -2.5e2, true, null]");
  EXPECT_EQ(a->items[1].number, -250);
  EXPECT_TRUE(a->items[2].boolean);
  EXPECT_TRUE(a->items[3].is_null());
  EXPECT_EQ(v->find("b")->find("c")->text, "d\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Json, ErrorsNameLineAndColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 8"},
      {"{\n  \"a\": tru}", "expected value at line 2 column 8"},
      {"[1,]", "expected value at line 1 column 4"},
      {"01", "trailing characters at line 1 column 2"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 8"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 1"},
  };
  for (const auto& [text, error] : cases) {
    auto v = parse_json(text);
    ASSERT_FALSE(v.ok()) << text;
    EXPECT_EQ(v.error(), error) << text;
  }
}

TEST(Json, DeepNestingIsRefusedNotACrash) {
  std::string deep(100000, '[');
  auto v = parse_json(deep);
  ASSERT_FALSE(v.ok());
  EXPECT_TRUE(v.error().starts_with("recursion limit exceeded")) << v.error();
}

TEST(Json, QuoteEscapesWhatJsonAndScriptsNeed) {
  EXPECT_EQ(json_quote("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
  EXPECT_EQ(json_quote("\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA6"), "\"\\u2028\\u2029\xE2\x80\xA6\"");
}

}  // namespace
}  // namespace korvel
