// A small JSON reader and writer for command arguments and replies.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace korvel {

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string text;                                          // String: the unescaped UTF-8 text
  std::vector<JsonValue> items;                              // Array
  std::vector<std::pair<std::string, JsonValue>> members;    // Object, in document order
  std::string_view source;                                   // the value's own text inside the parsed input

  bool is_null() const { return type == Type::Null; }
  // The first member named `key`, or nullptr.
  const JsonValue* find(std::string_view key) const;
};

// Parses one JSON value (RFC 8259; duplicate keys are refused). Errors name the line and column.
// `source` fields point into `text`, which must outlive the result.
Result<JsonValue> parse_json(std::string_view text);

// "null", "true", "a number", "a string", "a list", "an object": for error texts.
std::string_view json_type_name(JsonValue::Type type);

// The text as a JSON string literal, quotes included. Control characters, quotes and backslashes are
// escaped, and so are U+2028 and U+2029 so the literal is also valid inside any JavaScript source.
std::string json_quote(std::string_view text);

// The shortest decimal form that reads back as the same double, never with an exponent
// (35 -> "35", 37.5 -> "37.5"). Not-a-number and infinities, which JSON cannot carry, give "null".
std::string shortest_number(double value);

}  // namespace korvel
