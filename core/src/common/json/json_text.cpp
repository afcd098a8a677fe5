// The strict JSON pull reader: one pass, no backtracking, positions in bytes.
#include "common/json/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/json/literals.h"
#include "common/utf8.h"

namespace korvel::json {
namespace {

// Reads JSON text strictly from a byte position, either building a Value tree or skipping a value
// while still checking its syntax, and words the errors. Callers go to the first byte of a value
// with value_start, then read or skip it from there; containers advance through helpers that
// answer 1 for another element, 0 for closed and -1 for failed. The reading methods share the
// position pos_ and one recorded fault, of which the first is kept. parse_value chains the whole
// run: start, build, then refuse anything left over.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, which hex4 tests before it shifts the value in.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point already checked by escape, so surrogates are not tested here. Example: 0xE9
// takes the two-byte branch and becomes 0xC3 0xA9.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A number that from_chars could not hold: true when it is too large, false when it is too small.
bool too_large(std::string_view t) {
  // Only the sign of the decimal magnitude is needed, because from_chars has already refused the
  // number as lying outside the range of double. "1e400" gives scale 1 plus exponent 400, so too
  // large; "0.001e-400" gives -2 minus 400, so too small. The text must already have passed the
  // number grammar.
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  long long scale = 0;  // decimal exponent of the first significant digit, plus one
  std::size_t int_begin = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  bool int_zero = (i - int_begin == 1 && t[int_begin] == '0');
  if (!int_zero) scale = static_cast<long long>(i - int_begin);
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (int_zero) {
      while (i < t.size() && t[i] == '0') {
        --scale;
        ++i;
      }
    }
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  long long exp = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    while (i < t.size() && is_digit(t[i])) {
      // Digits stop counting once the exponent reaches 1000000000, so a very long exponent cannot
      // overflow exp while the loop still walks over all its digits.
      if (exp < 1000000000LL) exp = exp * 10 + (t[i] - '0');
      ++i;
    }
    if (neg) exp = -exp;
  }
  return scale + exp > 0;
}

}  // namespace

std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[16];
          std::snprintf(hex, sizeof hex, "\\u{%x}", c);
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

// The wording matches that of describe for a Value, so a number reads the same in a message
// whichever type carried it.
std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::UInt:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::Int:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::Float:
      return "floating point `" + format_float(n.f) + "`";
  }
  return {};
}

std::string describe(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return v.b ? "boolean `true`" : "boolean `false`";
    case Value::Type::UInt:
      return "integer `" + std::to_string(v.u) + "`";
    case Value::Type::Int:
      return "integer `" + std::to_string(v.i) + "`";
    case Value::Type::Float:
      return "floating point `" + format_float(v.f) + "`";
    case Value::Type::String:
      return describe_string(v.s);
    case Value::Type::Array:
      return "sequence";
    case Value::Type::Object:
      return "map";
  }
  return {};
}

std::string with_position(std::string_view text, std::string_view message, std::size_t pos) {
  if (pos > text.size()) pos = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::string out(message);
  out += " at line " + std::to_string(line) + " column " + std::to_string(pos - line_start);
  return out;
}

Result<Value> parse_value(std::string_view text) {
  Reader r(text);
  Value v;
  // The order matters: buffer_value indexes the current byte without a bounds check, so
  // value_start must succeed first, and finish makes sense only once a whole value has been
  // consumed.
  if (r.value_start() && r.buffer_value(v) && r.finish()) return v;
  return fail(r.error_text());
}

bool Reader::fail(std::string message, std::size_t pos) {
  // Later faults are ignored, so an outer method that also fails while unwinding cannot replace
  // the original cause. The constant false lets callers record and return in one statement; those
  // that return int add -1 with the comma operator.
  if (!failed_) {
    failed_ = true;
    message_ = std::move(message);
    fault_pos_ = pos;
  }
  return false;
}

// After success pos_ is on a byte that exists and is not whitespace, which is what buffer_value,
// scalar_skip and number rely on.
bool Reader::value_start() {
  skip_ws();
  if (at_end()) return fail("EOF while parsing a value", s_.size());
  return true;
}

// Consumes the opening bracket and spends one level of the nesting budget, which bounds the
// recursion of buffer_value. The level that brings the budget to zero already fails: a budget of 3
// allows two nested containers.
bool Reader::enter() {
  ++pos_;
  if (--depth_ == 0) return fail("recursion limit exceeded", pos_);
  return true;
}

// Called with pos_ just past the opening bracket. On 1 the element's first byte has not been
// consumed.
int Reader::list_first() {
  skip_ws();
  if (at_end()) return fail("EOF while parsing a list", s_.size()), -1;
  if (s_[pos_] == ']') {
    ++pos_;
    return 0;
  }
  return 1;
}

// Shared by lists and objects. On 1 the comma and the whitespace after it are consumed and pos_ is
// on an existing byte, so object_next can look at it without a check of its own.
int Reader::after_element(char close, const char* eof, const char* separator) {
  skip_ws();
  if (at_end()) return fail(eof, s_.size()), -1;
  char c = s_[pos_];
  if (c == close) {
    ++pos_;
    return 0;
  }
  if (c != ',') return fail(separator, pos_ + 1), -1;
  ++pos_;
  skip_ws();
  if (at_end()) return fail("EOF while parsing a value", s_.size()), -1;
  // A closing bracket right after the comma is caught here, since the caller would otherwise
  // report it as a missing value or key.
  if (s_[pos_] == close) return fail("trailing comma", pos_ + 1), -1;
  return 1;
}

int Reader::list_next() { return after_element(']', "EOF while parsing a list", "expected `,` or `]`"); }

bool Reader::key(std::string& out) {
  // string appends to its target, so a key left from the previous member must be cleared first.
  out.clear();
  if (!string(&out)) return false;
  // Taken before whitespace and the colon are passed, so it marks the byte just after the key's
  // closing quote.
  key_end_ = pos_;
  skip_ws();
  if (at_end()) return fail("EOF while parsing an object", s_.size());
  if (s_[pos_] != ':') return fail("expected `:`", pos_ + 1);
  ++pos_;
  return true;
}

int Reader::object_first(std::string& k) {
  skip_ws();
  if (at_end()) return fail("EOF while parsing an object", s_.size()), -1;
  char c = s_[pos_];
  if (c == '}') {
    ++pos_;
    return 0;
  }
  if (c != '"') return fail("key must be a string", pos_ + 1), -1;
  return key(k) ? 1 : -1;
}

int Reader::object_next(std::string& k) {
  int r = after_element('}', "EOF while parsing an object", "expected `,` or `}`");
  if (r != 1) return r;
  if (s_[pos_] != '"') return fail("key must be a string", pos_ + 1), -1;
  return key(k) ? 1 : -1;
}

bool Reader::hex4(std::size_t& i, unsigned& v) {
  // The length is checked before the digits, so an escape cut short by the end of the text is
  // reported as EOF even if one of its remaining bytes is no hex digit.
  if (i + 4 > s_.size()) return fail("EOF while parsing a string", s_.size());
  v = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(s_[i++]);
    // i has already moved past the bad digit, so it is that digit's index plus one.
    if (h < 0) return fail("invalid escape", i);
    v = (v << 4) | static_cast<unsigned>(h);
  }
  return true;
}

// On entry i is at the backslash; on success it is just past the whole escape, including the
// second half of a surrogate pair. A null out checks the escape without storing it.
bool Reader::escape(std::string* out, std::size_t& i) {
  std::size_t j = i + 1;
  if (j >= s_.size()) return fail("EOF while parsing a string", s_.size());
  char c = s_[j];
  char plain = 0;
  switch (c) {
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case '/':
      plain = '/';
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u':
      break;
    default:
      return fail("invalid escape", j + 1);
  }
  if (c != 'u') {
    if (out) out->push_back(plain);
    i = j + 1;
    return true;
  }
  i = j + 1;
  unsigned v = 0;
  if (!hex4(i, v)) return false;
  if (v >= 0xDC00 && v <= 0xDFFF) return fail("lone leading surrogate in hex escape", i);
  if (v >= 0xD800 && v <= 0xDBFF) {
    if (i >= s_.size()) return fail("EOF while parsing a string", s_.size());
    if (s_[i] != '\\') return fail("unexpected end of hex escape", i + 1);
    ++i;
    if (i >= s_.size()) return fail("EOF while parsing a string", s_.size());
    if (s_[i] != 'u') return fail("unexpected end of hex escape", i + 1);
    ++i;
    unsigned low = 0;
    if (!hex4(i, low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape", i);
    v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
    if (v > 0x10FFFF) return fail("invalid unicode code point", i);
  }
  if (out) append_utf8(*out, v);
  return true;
}

bool Reader::utf8(std::size_t& i) {
  const Utf8Char c = read_utf8_char(s_, i);
  if (c.length != 0) {
    i += c.length;
    return true;
  }
  if (c.truncated) return fail("EOF while parsing a string", s_.size());
  return fail("invalid unicode code point", i + c.good + 1);
}

// Starts with pos_ on the opening quote and works on a local index, so pos_ moves only when the
// closing quote is found. On failure out may hold the part decoded so far.
bool Reader::string(std::string* out) {
  const std::size_t n = s_.size();
  std::size_t i = pos_ + 1;
  for (;;) {
    std::size_t start = i;
    while (i < n) {
      // The cast to unsigned keeps bytes from 0x80 up from comparing as negative where char is
      // signed, which would class them as control characters.
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++i;
    }
    // Plain ASCII is appended as one run; only escapes and multi-byte characters are handled
    // singly.
    if (out) out->append(s_.data() + start, i - start);
    if (i >= n) return fail("EOF while parsing a string", n);
    unsigned char c = static_cast<unsigned char>(s_[i]);
    if (c == '"') {
      pos_ = i + 1;
      return true;
    }
    if (c == '\\') {
      if (!escape(out, i)) return false;
    } else if (c < 0x20) {
      return fail("control character (\\u0000-\\u001F) found while parsing a string", i + 1);
    } else {
      std::size_t b = i;
      if (!utf8(i)) return false;
      if (out) out->append(s_.data() + b, i - b);
    }
  }
}

// Whole numbers that fit become UInt, or Int when negative, and everything else becomes Float. The
// caller must have seen a minus or a digit at pos_, as the first byte is read unchecked.
bool Reader::number(Number& out) {
  const std::size_t n = s_.size();
  const std::size_t b = pos_;
  std::size_t i = pos_;
  bool neg = false;
  if (s_[i] == '-') {
    neg = true;
    ++i;
  }
  if (i >= n) return fail("EOF while parsing a value", n);
  std::uint64_t u = 0;
  bool big = false;
  char c = s_[i];
  if (c == '0') {
    ++i;
    if (i < n && is_digit(s_[i])) return fail("invalid number", i + 1);
  } else if (c >= '1' && c <= '9') {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (i < n && is_digit(s_[i])) {
      auto d = static_cast<std::uint64_t>(s_[i] - '0');
      // Tests whether u * 10 + d would pass the 64-bit maximum without computing it. At
      // 1844674407370955161 a next digit of 5 still fits exactly, while 6 sets big. Once set, big
      // stays, the remaining digits are only scanned, and the number is read as a double.
      if (big || u > (kMax - d) / 10)
        big = true;
      else
        u = u * 10 + d;
      ++i;
    }
  } else {
    return fail("invalid number", i + 1);
  }
  bool is_float = false;
  if (i < n && s_[i] == '.') {
    is_float = true;
    ++i;
    if (i >= n) return fail("EOF while parsing a value", n);
    if (!is_digit(s_[i])) return fail("invalid number", i + 1);
    while (i < n && is_digit(s_[i])) ++i;
  }
  if (i < n && (s_[i] == 'e' || s_[i] == 'E')) {
    is_float = true;
    ++i;
    if (i < n && (s_[i] == '+' || s_[i] == '-')) ++i;
    if (i >= n) return fail("EOF while parsing a value", n);
    if (!is_digit(s_[i])) return fail("invalid number", i + 1);
    while (i < n && is_digit(s_[i])) ++i;
  }
  pos_ = i;
  if (!is_float && !big) {
    if (!neg) {
      out.kind = Number::Kind::UInt;
      out.u = u;
      return true;
    }
    // Integers have no negative zero, so "-0" is kept as a Float to preserve its sign.
    if (u == 0) {
      out.kind = Number::Kind::Float;
      out.f = -0.0;
      return true;
    }
    if (u <= (std::uint64_t{1} << 63)) {
      out.kind = Number::Kind::Int;
      // The magnitude 2^63 does not fit in int64_t before negation, so the minimum is given
      // directly. Anything more negative falls through to the double.
      out.i = u == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(u);
      return true;
    }
  }
  double d = 0.0;
  auto res = std::from_chars(s_.data() + b, s_.data() + i, d);
  if (res.ec == std::errc::result_out_of_range) {
    // a number past the largest double would be read as infinity: refused in the reader's own words, which
    // stored files and callers rely on (a value that parses but is not finite is another fault, told elsewhere)
    if (too_large(s_.substr(b, i - b))) return fail("number out of range", i);
    // A number too small for a double is accepted as zero with its sign kept, so -1e-400 reads as
    // -0.0.
    d = neg ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || !std::isfinite(d)) {
    return fail("number out of range", i);
  }
  out.kind = Number::Kind::Float;
  out.f = d;
  return true;
}

// Checks only the word itself. In "truex" the word passes, and the x is refused by whatever step
// comes next, such as finish.
bool Reader::literal(std::string_view word) {
  for (char c : word) {
    if (pos_ >= s_.size()) return fail("EOF while parsing a value", s_.size());
    if (s_[pos_] != c) return fail("expected ident", pos_ + 1);
    ++pos_;
  }
  return true;
}

bool Reader::scalar_skip() {
  char c = s_[pos_];
  // The null target runs the same escape and UTF-8 checks as a real read, so malformed strings are
  // refused even when skipped.
  if (c == '"') return string(nullptr);
  if (c == '-' || is_digit(c)) {
    Number n;
    return number(n);
  }
  if (c == 't') return literal("true");
  if (c == 'f') return literal("false");
  if (c == 'n') return literal("null");
  return fail("expected value", pos_ + 1);
}

bool Reader::skip_value() {
  // An explicit stack of open brackets keeps deep input off the call stack.
  std::string open;
  std::string scratch;
  for (;;) {
    if (!value_start()) return false;
    char c = s_[pos_];
    if (c == '[') {
      ++pos_;
      int r = list_first();
      if (r < 0) return false;
      // An empty container is not pushed; it falls through to the inner loop like a finished
      // scalar.
      if (r == 1) {
        open.push_back('[');
        continue;
      }
    } else if (c == '{') {
      ++pos_;
      int r = object_first(scratch);
      if (r < 0) return false;
      if (r == 1) {
        open.push_back('{');
        continue;
      }
    } else if (!scalar_skip()) {
      return false;
    }
    // One finished value may close several containers. In "[1,[2]]" the 2 ends the inner list, its
    // pop leads to list_next on the outer one, that closes too, and the empty stack ends the skip.
    for (;;) {
      if (open.empty()) return true;
      int r = open.back() == '[' ? list_next() : object_next(scratch);
      if (r < 0) return false;
      if (r == 1) break;
      open.pop_back();
    }
  }
}

// Needs pos_ on the value's first byte and a fresh out, because strings, items and members are
// appended. On failure out is left partly filled.
bool Reader::buffer_value(Value& out) {
  char c = s_[pos_];
  switch (c) {
    case '[': {
      if (!enter()) return false;
      out.type = Value::Type::Array;
      int r = list_first();
      while (r == 1) {
        if (!value_start()) return false;
        out.items.emplace_back();
        if (!buffer_value(out.items.back())) return false;
        r = list_next();
      }
      if (r < 0) return false;
      leave();
      return true;
    }
    case '{': {
      if (!enter()) return false;
      out.type = Value::Type::Object;
      std::string k;
      int r = object_first(k);
      while (r == 1) {
        if (!value_start()) return false;
        // Members keep the order of the text, and a repeated key is stored again rather than
        // replacing the earlier one. The key is moved out, so k is refilled by object_next.
        out.members.push_back(Pair{std::move(k), Value{}});
        if (!buffer_value(out.members.back().second)) return false;
        k.clear();
        r = object_next(k);
      }
      if (r < 0) return false;
      leave();
      return true;
    }
    case '"':
      out.type = Value::Type::String;
      return string(&out.s);
    case 't':
      out.type = Value::Type::Bool;
      out.b = true;
      return literal("true");
    case 'f':
      out.type = Value::Type::Bool;
      out.b = false;
      return literal("false");
    case 'n':
      out.type = Value::Type::Null;
      return literal("null");
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    Number n;
    if (!number(n)) return false;
    switch (n.kind) {
      case Number::Kind::UInt:
        out.type = Value::Type::UInt;
        out.u = n.u;
        break;
      case Number::Kind::Int:
        out.type = Value::Type::Int;
        out.i = n.i;
        break;
      case Number::Kind::Float:
        out.type = Value::Type::Float;
        out.f = n.f;
        break;
    }
    return true;
  }
  return fail("expected value", pos_ + 1);
}

bool Reader::fail_value(std::string_view found, std::string_view expecting, std::size_t pos) {
  std::string m = "invalid value: ";
  m += found;
  m += ", expected ";
  m += expecting;
  return fail(std::move(m), pos);
}

// A container is named from its opening bracket without being read, while a scalar is read so that
// the message can show its value. A malformed scalar therefore reports its own syntax fault
// instead of a type mismatch.
bool Reader::fail_type(std::string_view expecting) {
  if (!value_start()) return false;
  char c = s_[pos_];
  std::string found;
  std::size_t at = pos_;
  if (c == '[') {
    found = "sequence";
  } else if (c == '{') {
    found = "map";
  } else {
    Value v;
    if (!buffer_value(v)) return false;
    found = describe(v);
    at = pos_;
  }
  std::string m = "invalid type: " + found + ", expected ";
  m += expecting;
  return fail(std::move(m), at);
}

bool Reader::finish() {
  skip_ws();
  if (!at_end()) return fail("trailing characters", pos_ + 1);
  return true;
}

}  // namespace korvel::json
