// Value forms read from buffered values, and the generic reader of a record's fields (object and positional form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json/json_text.h"
#include "common/json/value.h"
#include "common/result.h"
#include "model/records.h"

namespace korvel {

Err invalid_type(const Value& v, std::string_view expecting);
Err invalid_length(std::size_t n, std::string_view expecting);
// "1 element" / "{m} elements"
std::string elements(std::size_t m);

Result<double> de_f64(const Value& v);
Result<Index> de_index(const Value& v);
Result<std::string> de_string(const Value& v);
Result<bool> de_bool(const Value& v);
Result<Vec2> de_vec2(const Value& v);
Result<Vec3> de_vec3(const Value& v);
Result<IndexPair> de_index_pair(const Value& v);
Result<Op> de_operation(const Value& v);

template <class T>
using ReadFn = Result<T> (*)(const Value&);

template <class T>
Result<std::vector<T>> list_of(const Value& v, ReadFn<T> read) {
  if (v.type != Value::Type::Array) return invalid_type(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.items.size());
  for (const Value& item : v.items) {
    auto r = read(item);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(r).value());
  }
  return out;
}

template <class T>
Result<std::optional<T>> optional_of(const Value& v, ReadFn<T> read) {
  if (v.type == Value::Type::Null) return std::optional<T>{};
  auto r = read(v);
  if (!r) return std::move(r).take_error();
  return std::optional<T>{std::move(r).value()};
}

// Stores a read value into a record field, or passes the error on.
template <class T, class U>
Result<void> put(T& field, Result<U>&& r) {
  if (!r) return std::move(r).take_error();
  field = std::move(r).value();
  return {};
}

// One named field of a record: its key, whether it is required, and how its value is read.
template <class Rec>
struct Field {
  std::string_view key;
  bool required;
  Result<void> (*read)(const Value&, Rec&);
};

template <class Rec>
struct RecordShape {
  std::string_view name;  // "PlaneDef"; errors expect "struct PlaneDef"
  const Field<Rec>* fields;
  std::size_t count;
};

// Reads a record from a parameter map or an object's members; keys it does not name are dropped.
template <class Rec>
Result<Rec> read_pairs(const Pairs& pairs, const Field<Rec>* fields, std::size_t count) {
  Rec rec{};
  std::uint64_t seen = 0;
  for (const auto& [key, value] : pairs) {
    for (std::size_t f = 0; f < count; ++f) {
      if (fields[f].key.size() != key.size() || fields[f].key != key) continue;
      if (seen & (std::uint64_t{1} << f)) return fail("duplicate field `" + key + "`");
      seen |= std::uint64_t{1} << f;
      if (auto r = fields[f].read(value, rec); !r) return std::move(r).take_error();
      break;
    }
  }
  for (std::size_t f = 0; f < count; ++f) {
    if (fields[f].required && !(seen & (std::uint64_t{1} << f)))
      return fail("missing field `" + std::string(fields[f].key) + "`");
  }
  return rec;
}

// Reads a record from a buffered value: an object, or a list of its fields in declaration order.
template <class Rec>
Result<Rec> read_record(const Value& v, const RecordShape<Rec>& shape) {
  if (v.type == Value::Type::Object) return read_pairs(v.members, shape.fields, shape.count);
  if (v.type != Value::Type::Array) return invalid_type(v, "struct " + std::string(shape.name));
  Rec rec{};
  const std::size_t n = v.items.size();
  for (std::size_t f = 0; f < shape.count && f < n; ++f) {
    if (auto r = shape.fields[f].read(v.items[f], rec); !r) return std::move(r).take_error();
  }
  for (std::size_t f = n; f < shape.count; ++f) {
    if (shape.fields[f].required)
      return invalid_length(n, "struct " + std::string(shape.name) + " with " + elements(shape.count));
  }
  if (n > shape.count) return invalid_length(n, elements(shape.count) + " in sequence");
  return rec;
}

// The shared records.
Result<PlaneDef> de_plane_def(const Value& v);
Result<Attach> de_attach(const Value& v);
Result<Tap> de_tap(const Value& v);
Result<SubRef> de_sub_ref(const Value& v);
Result<GeoSrc> de_geo_src(const Value& v);
Result<EntityLink> de_entity_link(const Value& v);
Result<SketchLinks> de_sketch_links(const Value& v);
Result<WorkRef> de_work_ref(const Value& v);
Result<PathRef> de_path_ref(const Value& v);
Result<Section> de_section(const Value& v);
Result<Geom> de_geom(const Value& v);
Result<SegDef> de_seg_def(const Value& v);
Result<Region> de_region(const Value& v);

// Helpers for writing a record's field table: one row per key, the key text being the member's name.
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
