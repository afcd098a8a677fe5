// Kind tables that must not compile, chosen by KIND_TABLE_CASE; case 0 is a sound table that must.
#include <array>
#include <utility>

#include "model/forms.h"
#include "model/kind_row.h"

namespace korvel {

const Field<Sketch> kSketchFields[] = {FIELD(Sketch, plane, true, de_plane_def)};
const Field<Extrude> kExtrudeFields[] = {FIELD(Extrude, sketch, true, de_string)};

template <std::size_t... I>
constexpr std::array<KindRow, kKindCount> rows_in_order(std::index_sequence<I...>) {
  return {fieldless_kind_row<std::variant_alternative_t<I, Kind>>("any")...};
}

constexpr std::array<KindRow, kKindCount> table() {
  auto t = rows_in_order(std::make_index_sequence<kKindCount>{});
  t[0] = kind_row<Sketch, kSketchFields>("sketch");
  t[2] = kind_row<Extrude, kExtrudeFields>("extrude");
#if KIND_TABLE_CASE == 1  // a misplaced row
  std::swap(t[0], t[2]);
#elif KIND_TABLE_CASE == 2  // a reader whose field table belongs to another kind
  t[2] = kind_row<Extrude, kSketchFields>("extrude");
#endif
  return t;
}

#if KIND_TABLE_CASE == 3  // a record that is not a kind
struct Box {};
constexpr KindRow kStray = fieldless_kind_row<Box>("box");
#endif

constexpr auto kTable = table();
static_assert(rows_follow_kind_order(kTable), "row i reads kind i, one row per kind");

}  // namespace korvel
