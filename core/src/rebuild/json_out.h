// Compact JSON output for the rebuild summary: shortest round-trip numbers and always-parsable strings.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace korvel
