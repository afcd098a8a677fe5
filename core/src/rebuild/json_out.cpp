// Number and string forms of the summary's JSON writer.
#include "rebuild/json_out.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "occt/kernel_error.h"

namespace korvel {
namespace {

// Lays out the shortest digits of a number the way the page has always seen them:
// plain decimals while the point sits within `max_int` digits, exponent form beyond.
template <class F>
void append_shortest(std::string& out, F v, int max_int, int min_frac) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  const int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  if (digits == "0") {
    out += "0.0";
    return;
  }
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;   // position of the decimal point after the first digit
  const int k = kk - length;  // exponent of the last digit
  if (k >= 0 && kk <= max_int) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_int) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > min_frac && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

}  // namespace

void append_json_number(std::string& out, double v) { append_shortest(out, v, 16, -5); }
void append_json_number(std::string& out, float v) { append_shortest(out, v, 13, -6); }

void append_json_string(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  const std::string s = sanitize_utf8(text);
  out += '"';
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace korvel
