// Helpers for writing a record's field table: one row per key, the key text being the member's name.
#pragma once

#include <cstddef>

#include "model/forms.h"

namespace korvel {

// opt<F>: the optional form of F (null or absent = none); list<F>: a list of F.
template <auto F>
auto opt(const Value& v) {
  return optional_of(v, F);
}

template <auto F>
auto list(const Value& v) {
  return list_of(v, F);
}

template <class Rec, std::size_t N>
constexpr RecordShape<Rec> shape(std::string_view name, const Field<Rec> (&fields)[N]) {
  static_assert(N <= 64, "the seen-set of a record holds 64 fields");
  return RecordShape<Rec>{name, fields, N};
}

}  // namespace korvel

// One row of a field table: key `member` of record `Rec`, read by `reader`.
#define FIELD(Rec, member, required, reader)                                                               \
  ::korvel::Field<Rec> {                                                                                   \
#member, required, [](const ::korvel::Value& v, Rec& r) { return ::korvel::put(r.member, reader(v)); } \
  }
