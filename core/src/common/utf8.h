// The core's one reading of UTF-8: which bytes form a well-formed character, used to check texts,
// to report where the document reader found a fault, and to make any bytes safe to show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// What starts at one position of a text.
struct Utf8Char {
  // The bytes of the well-formed character there (1 to 4); 0 when it is not one.
  std::size_t length = 0;
  // When ill-formed: the bytes before the one that breaks the character (0 when the first byte cannot
  // start one), and whether the text ended before that.
  std::size_t good = 0;
  bool truncated = false;
  // When ill-formed: the bytes the broken sequence spans (its first byte and the continuation bytes
  // after it, up to the length the first byte announces), shown as one replacement character.
  std::size_t span = 1;
};

// Well-formed means the shortest form, no surrogates and nothing past U+10FFFF.
inline Utf8Char read_utf8_char(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char first = byte(i);
  if (first < 0x80) return {1, 0, false, 1};
  // The length the first byte announces, also for first bytes no well-formed character has.
  const std::size_t announced = first >= 0xC0 && first <= 0xDF   ? 2
                                : first >= 0xE0 && first <= 0xEF ? 3
                                : first >= 0xF0 && first <= 0xF7 ? 4
                                                                 : 0;
  if (announced == 0) return {0, 0, false, 1};
  bool broken = first == 0xC0 || first == 0xC1 || first > 0xF4;
  // The range of the second byte that keeps the character in its shortest form and in range.
  unsigned char lo = 0x80, hi = 0xBF;
  if (first == 0xE0) lo = 0xA0;
  if (first == 0xED) hi = 0x9F;
  if (first == 0xF0) lo = 0x90;
  if (first == 0xF4) hi = 0x8F;
  Utf8Char out{0, broken ? 0u : 1u, false, 1};
  for (std::size_t k = 1; k < announced; ++k) {
    if (i + k >= s.size()) {
      out.truncated = !broken;
      break;
    }
    const unsigned char c = byte(i + k);
    if (c < 0x80 || c > 0xBF) break;
    out.span = k + 1;
    if (broken) continue;
    if (k == 1 && (c < lo || c > hi))
      broken = true;
    else
      out.good = k + 1;
  }
  if (!broken && out.good == announced) return {announced, 0, false, announced};
  return out;
}

inline bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = read_utf8_char(s, i).length;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The text with each ill-formed sequence replaced by one U+FFFD.
inline std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = read_utf8_char(s, i);
    if (c.length != 0) {
      out.append(s.substr(i, c.length));
      i += c.length;
    } else {
      out += "\xEF\xBF\xBD";
      i += c.span;
    }
  }
  return out;
}

}  // namespace korvel
