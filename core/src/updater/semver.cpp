// Semantic versions: reading MAJOR.MINOR.PATCH[-PRE][+BUILD] and ordering by precedence.
#include <algorithm>
#include <charconv>

#include "updater.h"

namespace korvel::update {
namespace {

// The empty check matters because all_of is true for an empty range.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Reads a number as semantic versions write it: "0" and "10" pass, "01" does not. A value beyond
// 64 bits, such as 18446744073709551616, gives nullopt rather than wrapping around.
std::optional<std::uint64_t> numeric(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty parts are kept so that callers can refuse them: "a..b" gives "a", "" and "b", and an empty
// text gives one empty part.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    out.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

}  // namespace

// Works from the outside in: build metadata goes first because it may itself hold a '-', then the
// first '-' left splits off the pre-release. "1.2.3-rc-1+a-b" thus leaves the core "1.2.3" and the
// pre-release "rc-1".
Result<Version> parse_version(std::string_view text) {
  const std::string shown(text);
  auto bad = [&](std::string_view why) {
    return fail("\"" + shown + "\" is not a semantic version: " + std::string(why));
  };
  std::string_view s = text;
  if (!s.empty() && s[0] == 'v') s.remove_prefix(1);  // release tags are often written v1.2.3
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    // Build metadata is checked and then dropped, so two versions that differ only in it compare
    // as equal. A bare trailing '+' gives one empty identifier and is refused.
    for (auto id : split_dots(s.substr(plus + 1)))
      if (id.empty() || !std::all_of(id.begin(), id.end(), ident_char)) return bad("bad build metadata");
    s = s.substr(0, plus);
  }
  std::string_view pre;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    pre = s.substr(dash + 1);
    s = s.substr(0, dash);
    if (pre.empty()) return bad("empty pre-release");
  }
  auto core = split_dots(s);
  if (core.size() != 3) return bad("expected MAJOR.MINOR.PATCH");
  Version v;
  std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  for (int k = 0; k < 3; ++k) {
    auto n = numeric(core[k]);
    if (!n) return bad("version numbers are whole numbers without leading zeros");
    *parts[k] = *n;
  }
  if (!pre.empty()) {
    for (auto id : split_dots(pre)) {
      if (id.empty() || !std::all_of(id.begin(), id.end(), ident_char)) return bad("bad pre-release");
      // This catches digits that numeric() refuses, whether for a leading zero or for overflow. In
      // a parsed version, an identifier without a numeric value therefore holds a letter or a
      // hyphen, which compare_versions relies on.
      if (all_digits(id) && !numeric(id)) return bad("numeric pre-release identifiers have no leading zeros");
      v.pre.emplace_back(id);
    }
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release without pre-release identifiers ranks above any pre-release of it.
  if (a.pre.empty() || b.pre.empty()) return cmp(b.pre.size(), a.pre.size()) * (a.pre.empty() != b.pre.empty());
  // The first identifier that differs decides. For "rc.2" and "rc.10" the first pair ties and 2 <
  // 10 gives -1, where comparing as text would have put "10" first.
  for (std::size_t k = 0; k < std::min(a.pre.size(), b.pre.size()); ++k) {
    auto na = numeric(a.pre[k]), nb = numeric(b.pre[k]);
    if (na && nb) {
      if (int c = cmp(*na, *nb)) return c;
    } else if (na || nb) {
      return na ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else if (int c = a.pre[k].compare(b.pre[k])) {
      // string::compare may return any nonzero value, so it is reduced to -1 or 1.
      return c < 0 ? -1 : 1;
    }
  }
  // When all shared identifiers tie, the longer list ranks higher: "alpha" comes before "alpha.1".
  return cmp(a.pre.size(), b.pre.size());
}

}  // namespace korvel::update
