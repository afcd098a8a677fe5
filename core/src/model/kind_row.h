// One row of the kind table (a kind's tag and its reader, bound to the record it reads), and the
// compile-time check that the table has one row per kind in the variant's order.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/json/value.h"
#include "common/result.h"
#include "model/forms.h"
#include "model/kinds.h"

namespace korvel {

namespace detail {
template <class Rec, std::size_t... I>
constexpr std::size_t kind_index_of(std::index_sequence<I...>) {
  std::size_t index = kKindCount;
  ((std::is_same_v<Rec, std::variant_alternative_t<I, Kind>> ? (index = I) : 0), ...);
  return index;
}
}  // namespace detail

// The position of Rec among Kind's alternatives; a record that is not a kind does not compile.
template <class Rec>
inline constexpr std::size_t kind_index = [] {
  constexpr std::size_t index = detail::kind_index_of<Rec>(std::make_index_sequence<kKindCount>{});
  static_assert(index < kKindCount, "this record is not one of the feature kinds");
  return index;
}();

using KindReader = Result<Kind> (*)(const Pairs&);

struct KindRow {
  std::size_t kind;  // the variant index of the record `read` makes
  std::string_view tag;
  KindReader read;
};

template <class Rec, const auto& fields>
Result<Kind> read_kind(const Pairs& params) {
  auto r = read_pairs<Rec>(params, fields, std::size(fields));
  if (!r) return std::move(r).take_error();
  return Kind{std::move(r).value()};
}

// Records without fields skip every key, so they never fail.
template <class Rec>
Result<Kind> read_fieldless_kind(const Pairs&) {
  return Kind{Rec{}};
}

// The row of a kind whose record is read with the field table `fields`: the reader's record type
// and the table's record type must agree, or the row does not compile.
template <class Rec, const auto& fields>
constexpr KindRow kind_row(std::string_view tag) {
  return KindRow{kind_index<Rec>, tag, &read_kind<Rec, fields>};
}

template <class Rec>
constexpr KindRow fieldless_kind_row(std::string_view tag) {
  return KindRow{kind_index<Rec>, tag, &read_fieldless_kind<Rec>};
}

// True when row i reads kind i for every kind, with no row missing or left over.
constexpr bool rows_follow_kind_order(std::span<const KindRow> rows) {
  if (rows.size() != kKindCount) return false;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].kind != i) return false;
  return true;
}

}  // namespace korvel
