// The kind table's compile-time check: one row per kind, in kind order, each row reading its own kind.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "model/kind_reader.h"
#include "model/kind_row.h"

namespace korvel {
namespace {

// A table built like the real one, from every kind in order.
template <std::size_t... I>
constexpr std::array<KindRow, kKindCount> rows_in_order(std::index_sequence<I...>) {
  return {fieldless_kind_row<std::variant_alternative_t<I, Kind>>("any")...};
}
constexpr auto kInOrder = rows_in_order(std::make_index_sequence<kKindCount>{});

constexpr std::array<KindRow, kKindCount> swapped(std::size_t a, std::size_t b) {
  auto t = kInOrder;
  std::swap(t[a], t[b]);
  return t;
}

constexpr std::array<KindRow, kKindCount - 1> without_last() {
  std::array<KindRow, kKindCount - 1> t{};
  for (std::size_t i = 0; i + 1 < kKindCount; ++i) t[i] = kInOrder[i];
  return t;
}

constexpr std::array<KindRow, kKindCount + 1> with_extra() {
  std::array<KindRow, kKindCount + 1> t{};
  for (std::size_t i = 0; i < kKindCount; ++i) t[i] = kInOrder[i];
  t[kKindCount] = fieldless_kind_row<Ucs>("ucs");
  return t;
}

// These run when the file compiles; the real table is checked the same way where it is defined, and
// the compile-fail cases in compile_fail/ show that a failing check stops the build.
static_assert(rows_follow_kind_order(kInOrder));
static_assert(!rows_follow_kind_order(swapped(0, 1)), "two neighbours swapped");
static_assert(!rows_follow_kind_order(swapped(2, kKindCount - 1)), "a row moved to the end");
static_assert(!rows_follow_kind_order(without_last()), "a kind without a row");
static_assert(!rows_follow_kind_order(with_extra()), "a row too many");
static_assert(kind_index<Sketch> == 0 && kind_index<Extrude> == 2 && kind_index<Ucs> == kKindCount - 1);

// A tag written twice would hide the later kind from every document.
TEST(KindTable, TagsAreDistinct) {
  for (std::size_t i = 0; i < kKindCount; ++i)
    for (std::size_t j = i + 1; j < kKindCount; ++j) EXPECT_NE(kind_tag(i), kind_tag(j)) << i << " and " << j;
}

}  // namespace
}  // namespace korvel
