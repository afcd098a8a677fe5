// The small pieces of HTTP/1.1 syntax that the loopback host's head and body readers share.
#include "http_syntax.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace korvel::http {

namespace {

bool is_token_char(unsigned char c) { return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr; }

}  // namespace

// The result is a view into the caller's buffer, so it must not outlive it. A carriage return is
// dropped at the end only: " a \r" gives "a", while a leading one stays.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_token(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c != '\t' && is_control(static_cast<unsigned char>(c)); });
}

// Callers must test for -1 before using the value; 'b' and 'B' both give 11.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits at the first colon, so the value may hold more of them. "Host : x" fails on the space,
// ":x" on its empty name, and a line still ending in a carriage return fails as well.
bool is_field_line(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return false;
  return !has_control(line.substr(colon + 1));
}

}  // namespace korvel::http
