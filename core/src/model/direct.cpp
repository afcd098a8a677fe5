// Plain value forms read directly from the JSON text.
#include "model/direct.h"

namespace korvel::json {
namespace {

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

bool read_text(Reader& r, std::string& out) {
  if (r.peek() != '"') return r.fail_type("a string");
  return r.string(&out);
}

// The first letter only picks the error for a wrong type; buffer_value reads the literal itself,
// and v.b is used only once that has succeeded.
bool read_bool(Reader& r, bool& out) {
  const char c = r.peek();
  if (c != 't' && c != 'f') return r.fail_type("a boolean");
  Value v;
  if (!r.buffer_value(v)) return false;
  out = v.b;
  return true;
}

// Only UInt numbers are stored. Int fails as a bad value and Float as a bad type, without checking
// whether the Float happens to be whole.
bool read_index(Reader& r, Index& out) {
  if (!starts_number(r.peek())) return r.fail_type("usize");
  Number n;
  if (!r.number(n)) return false;
  switch (n.kind) {
    case Number::Kind::UInt:
      out = n.u;
      return true;
    case Number::Kind::Int:
      return r.fail_value(describe(n), "usize", r.pos());
    case Number::Kind::Float:
      return r.fail("invalid type: " + describe(n) + ", expected usize", r.pos());
  }
  return false;
}

bool read_f64(Reader& r, double& out) {
  if (!starts_number(r.peek())) return r.fail_type("f64");
  Number n;
  if (!r.number(n)) return false;
  switch (n.kind) {
    case Number::Kind::UInt:
      out = static_cast<double>(n.u);
      break;
    case Number::Kind::Int:
      out = static_cast<double>(n.i);
      break;
    case Number::Kind::Float:
      out = n.f;
      break;
  }
  return true;
}

// The caller must provide room for count doubles, and a failure can leave the first few already
// written. With count 3, two elements give "invalid length 2, expected an array of length 3".
bool read_fixed(Reader& r, double* out, std::size_t count) {
  const std::string expect = "an array of length " + std::to_string(count);
  if (r.peek() != '[') return r.fail_type(expect);
  if (!r.enter()) return false;
  std::size_t n = 0;
  int st = r.list_first();
  while (st == 1) {
    // Tested before out[n] is touched, so a surplus element is refused without writing past the
    // buffer.
    if (n >= count) return r.fail("trailing characters", r.surplus_pos());
    if (!read_f64(r, out[n])) return false;
    ++n;
    st = r.list_next();
  }
  // The loop also ends when the reader fails, so a negative state must return before the length
  // check.
  if (st < 0) return false;
  if (n < count) return r.fail("invalid length " + std::to_string(n) + ", expected " + expect, r.pos());
  r.leave();
  return true;
}

}  // namespace korvel::json
