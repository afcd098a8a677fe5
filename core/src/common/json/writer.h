// The one façade every JSON answer of the core is written through: numbers, strings and buffered values.
#pragma once

#include <string>
#include <string_view>

#include "common/json/value.h"

namespace korvel {

// Appends the shortest decimal that reads back as `v`: integral values keep ".0"
// (100000.0), very large or very small ones switch to "1.5e20" / "1e-7"; non-finite → null.
void append_json_number(std::string& out, double v);
// The same for a single-precision value (the flat pattern's outline coordinates).
void append_json_number(std::string& out, float v);

// Appends `s` as a quoted JSON string. Bytes that are not valid UTF-8 become U+FFFD, so a
// kernel message in another encoding can never make the header unreadable; U+2028 and U+2029 are
// escaped as in every other literal the core writes.
void append_json_string(std::string& out, std::string_view s);

// The value as compact JSON text that reads back to the same value.
std::string json_text(const Value& v);

// The text as a JSON string literal, quotes included. Control characters, quotes and backslashes are
// escaped, and so are U+2028 and U+2029 so the literal is also valid inside any JavaScript source.
std::string json_quote(std::string_view text);

// The shortest decimal form that reads back as the same double, never with an exponent
// (35 -> "35", 37.5 -> "37.5"). Not-a-number and infinities, which JSON cannot carry, give "null".
std::string shortest_number(double value);

}  // namespace korvel
