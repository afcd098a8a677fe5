// The one place that knows where each value sits in the 14 numbers of a reference.
#include "occt/ref_geometry.h"

#include <type_traits>

namespace korvel {
namespace {

// The type numbers are the variant's indices.
static_assert(std::is_same_v<std::variant_alternative_t<0, RefGeometry>, RefOther>);
static_assert(std::is_same_v<std::variant_alternative_t<1, RefGeometry>, RefLine>);
static_assert(std::is_same_v<std::variant_alternative_t<2, RefGeometry>, RefCircle>);
static_assert(std::is_same_v<std::variant_alternative_t<3, RefGeometry>, RefPlane>);
static_assert(std::is_same_v<std::variant_alternative_t<4, RefGeometry>, RefAxis>);
static_assert(std::is_same_v<std::variant_alternative_t<5, RefGeometry>, RefPoint>);

// Where each value starts. A vector takes three slots, so the point fills 1 to 3, the direction 4
// to 6, the edge start 8 to 10 and the edge end 11 to 13, the last of the 14.
constexpr int kType = 0, kPoint = 1, kDirection = 4, kRadius = 7, kStart = 8, kEnd = 11;

Vec3 vec_at(const RefNumbers& n, int at) { return {n[at], n[at + 1], n[at + 2]}; }

void put(RefNumbers& n, int at, const Vec3& v) {
  n[at] = v[0];
  n[at + 1] = v[1];
  n[at + 2] = v[2];
}

}  // namespace

RefGeometry ref_from_numbers(const RefNumbers& n) {
  const Vec3 point = vec_at(n, kPoint), dir = vec_at(n, kDirection);
  const Vec3 start = vec_at(n, kStart), end = vec_at(n, kEnd);
  // The cast drops a fraction, so 2.9 would read as a circle.
  switch (static_cast<int>(n[kType])) {
    case 1:
      return RefLine{point, dir, start, end};
    case 2:
      return RefCircle{point, dir, n[kRadius], start, end};
    case 3:
      return RefPlane{point, dir};
    case 4:
      return RefAxis{point, dir, n[kRadius]};
    case 5:
      return RefPoint{point};
    default:
      // An unknown type number keeps only its point and ends. ref_numbers then writes type 0 for
      // it, so a 9 does not survive the round trip.
      return RefOther{point, start, end};
  }
}

RefNumbers ref_numbers(const RefGeometry& g) {
  // Zeroed first, because the visitor writes only what the record holds: a plane leaves slots 7 to
  // 13 at 0.
  RefNumbers n{};
  n[kType] = static_cast<double>(g.index());
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        // The choice must be made at compile time, as the records name their fields differently:
        // with a plain if, r.centre would not compile for a RefLine.
        if constexpr (std::is_same_v<R, RefCircle>) {
          put(n, kPoint, r.centre);
          put(n, kDirection, r.axis);
        } else {
          put(n, kPoint, r.point);
        }
        if constexpr (std::is_same_v<R, RefLine> || std::is_same_v<R, RefAxis>) put(n, kDirection, r.direction);
        if constexpr (std::is_same_v<R, RefPlane>) put(n, kDirection, r.normal);
        if constexpr (std::is_same_v<R, RefCircle> || std::is_same_v<R, RefAxis>) n[kRadius] = r.radius;
        if constexpr (std::is_same_v<R, RefOther> || std::is_same_v<R, RefLine> || std::is_same_v<R, RefCircle>) {
          put(n, kStart, r.start);
          put(n, kEnd, r.end);
        }
      },
      g);
  return n;
}

}  // namespace korvel
