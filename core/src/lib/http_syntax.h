// The small pieces of HTTP/1.1 syntax that the loopback host's head and body readers share.
#pragma once

#include <string_view>

namespace korvel::http {

// `s` without the spaces and tabs around it (and a line's closing carriage return).
std::string_view trim(std::string_view s);
// Equal names, whatever their letter case, as field names and a few values compare.
bool same_name(std::string_view a, std::string_view b);
bool is_token(std::string_view s);
bool is_control(unsigned char c);
// A control character other than a tab, which field values may hold.
bool has_control(std::string_view s);
// The value of a hex digit, or -1.
int hex_digit(char c);
// A header or trailer line's shape: a token name, a colon, a value without control characters but tabs.
bool is_field_line(std::string_view line);

}  // namespace korvel::http
