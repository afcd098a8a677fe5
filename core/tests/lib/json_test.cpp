// The JSON helpers of the commands: member lookup and type names in error texts.
#include <gtest/gtest.h>

#include "json.h"
#include "parsed_value.h"

namespace korvel {
namespace {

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

}  // namespace
}  // namespace korvel
