// Records and value forms read directly from the JSON text, with the position rules of direct reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/json_text.h"
#include "model/records.h"

namespace korvel::json {

// Each reader starts with the cursor on the value (whitespace skipped, not at the end).
bool read_text(Reader& r, std::string& out);
bool read_bool(Reader& r, bool& out);
bool read_index(Reader& r, Index& out);
bool read_f64(Reader& r, double& out);
bool read_fixed(Reader& r, double* out, std::size_t n);  // a list of exactly n numbers

template <std::size_t N>
bool read_array(Reader& r, std::array<double, N>& out) {
  return read_fixed(r, out.data(), N);
}

// null reads as none; any other value by `read`.
template <class T, class Fn>
bool read_optional(Reader& r, std::optional<T>& out, Fn read) {
  if (r.peek() == 'n') {
    Value v;
    if (!r.buffer_value(v)) return false;
    out.reset();
    return true;
  }
  out.emplace();
  return read(r, *out);
}

template <class T, class Fn>
bool read_list(Reader& r, std::vector<T>& out, Fn read) {
  if (r.peek() != '[') return r.fail_type("a sequence");
  if (!r.enter()) return false;
  int st = r.list_first();
  while (st == 1) {
    out.emplace_back();
    if (!read(r, out.back())) return false;
    st = r.list_next();
  }
  if (st < 0) return false;
  r.leave();
  return true;
}

template <class Rec>
struct DirectField {
  std::string_view key;
  bool required;
  bool (*read)(Reader&, Rec&);
};

// A record read from the text: an object, or a list of its fields in declaration order, where a
// surplus element is "trailing characters" at that element.
template <class Rec, std::size_t N>
bool read_direct(Reader& r, Rec& rec, std::string_view name, const DirectField<Rec> (&fields)[N]) {
  static_assert(N <= 64);
  if (!r.value_start()) return false;
  const char c = r.peek();
  if (c == '{') {
    if (!r.enter()) return false;
    std::string key;
    std::uint64_t seen = 0;
    int st = r.object_first(key);
    while (st == 1) {
      std::size_t f = 0;
      while (f < N && !(fields[f].key.size() == key.size() && fields[f].key == key)) ++f;
      if (f < N) {
        if (seen & (std::uint64_t{1} << f)) return r.fail("duplicate field `" + key + "`", r.key_end());
        seen |= std::uint64_t{1} << f;
        if (!r.value_start() || !fields[f].read(r, rec)) return false;
      } else if (!r.skip_value()) {
        return false;
      }
      st = r.object_next(key);
    }
    if (st < 0) return false;
    for (std::size_t f = 0; f < N; ++f) {
      if (fields[f].required && !(seen & (std::uint64_t{1} << f)))
        return r.fail("missing field `" + std::string(fields[f].key) + "`", r.pos());
    }
    r.leave();
    return true;
  }
  if (c == '[') {
    if (!r.enter()) return false;
    std::size_t n = 0;
    int st = r.list_first();
    while (st == 1) {
      if (n >= N) return r.fail("trailing characters", r.surplus_pos());
      if (!fields[n].read(r, rec)) return false;
      ++n;
      st = r.list_next();
    }
    if (st < 0) return false;
    for (std::size_t f = n; f < N; ++f) {
      if (fields[f].required) {
        return r.fail("invalid length " + std::to_string(n) + ", expected struct " + std::string(name) + " with " +
                          std::to_string(N) + (N == 1 ? " element" : " elements"),
                      r.pos());
      }
    }
    r.leave();
    return true;
  }
  return r.fail_type("struct " + std::string(name));
}

}  // namespace korvel::json

// One row of a direct field table.
#define DIRECT(Rec, member, required, body)                                       \
  ::korvel::json::DirectField<Rec> {                                              \
#member, required, [](::korvel::json::Reader & r, Rec & rec) -> bool { body } \
  }
