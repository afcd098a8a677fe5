// The forms JSON literals are written in: the shortest number digits laid out plain or with an exponent, and
// quoted strings.
#include "common/json/literals.h"

#include <charconv>
#include <cmath>

namespace korvel::json {

namespace {

// Lays out the shortest digits of a finite number: plain decimals while the point falls within
// `max_int` digits of the first and above `min_frac`, exponent form beyond.
template <class F>
void append_shortest(std::string& out, F x, int max_int, int min_frac, NumberForm form) {
  const char* whole = form == NumberForm::Json ? ".0" : "";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t i = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  std::string digits;
  for (; i < sci.size() && sci[i] != 'e'; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  if (digits == "0") {
    out += '0';
    out += whole;
    return;
  }
  int e10 = 0;
  std::from_chars(sci.data() + i + 1 + (sci[i + 1] == '+' ? 1 : 0), sci.data() + sci.size(), e10);
  const int length = static_cast<int>(digits.size());
  const int kk = e10 + 1;  // where the decimal point falls, counted from the first digit
  if (kk >= length && kk <= max_int) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += whole;
  } else if (kk > 0 && kk <= max_int) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > min_frac && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
}

}  // namespace

void append_shortest_number(std::string& out, double x, NumberForm form) {
  // A double's decimal point falls within 309 digits of its first digit on either side.
  if (form == NumberForm::Plain)
    append_shortest(out, x, 400, -400, form);
  else
    append_shortest(out, x, 16, -5, form);
}
void append_shortest_number(std::string& out, float x) { append_shortest(out, x, 13, -6, NumberForm::Json); }

std::string number_text(double x, NumberForm form) {
  std::string out;
  append_shortest_number(out, x, form);
  return out;
}

std::string format_float(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  std::string out;
  append_shortest_number(out, x);
  return out;
}

void append_quoted(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace korvel::json
