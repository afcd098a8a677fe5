// Command arguments as buffered JSON values, and the writer helpers for replies.
#pragma once

#include <string>
#include <string_view>

#include "model/json_text.h"

namespace korvel {

// The first member of `object` named `key`, or nullptr (also when `object` is not an object).
const Value* json_member(const Value& object, std::string_view key);

// "null", "a boolean", "a number", "a string", "a list", "an object": for error texts.
std::string_view json_type_name(const Value& v);

// The value as compact JSON text that reads back to the same value.
std::string json_text(const Value& v);

// The text as a JSON string literal, quotes included. Control characters, quotes and backslashes are
// escaped, and so are U+2028 and U+2029 so the literal is also valid inside any JavaScript source.
std::string json_quote(std::string_view text);

// The shortest decimal form that reads back as the same double, never with an exponent
// (35 -> "35", 37.5 -> "37.5"). Not-a-number and infinities, which JSON cannot carry, give "null".
std::string shortest_number(double value);

}  // namespace korvel
