// Segment mappings between frames; every mapping builds a new segment and leaves its input alone.
#include "geom/segment_map.h"

#include "geom/plane.h"

namespace korvel {
namespace {

// Every mapping here runs through map_points, which visits the segment's kind and applies a point
// function to its defining points. The public functions differ only in the function they pass: a
// 2D frame, the identity, or a trip through 3D between two planes. The angle travels separately
// and reaches only an ellipse's rotation, so it must match the turn the point function makes.
template <class F>
Seg map_points(const Seg& s, double angle, F map) {
  return std::visit(
      [&](const auto& v) -> Seg {
        using T = std::decay_t<decltype(v)>;
        // Starting from a copy carries over the fields no branch below sets.
        T out = v;
        if constexpr (std::is_same_v<T, seg::Line>) {
          out.a = map(v.a);
          out.b = map(v.b);
        } else if constexpr (std::is_same_v<T, seg::Arc>) {
          out.a = map(v.a);
          out.b = map(v.b);
          out.m = map(v.m);
        } else if constexpr (std::is_same_v<T, seg::Circle>) {
          out.c = map(v.c);
        } else if constexpr (std::is_same_v<T, seg::Ellipse>) {
          out.c = map(v.c);
          out.rot = v.rot + angle;
        } else if constexpr (std::is_same_v<T, seg::Spline>) {
          for (auto& p : out.pts) p = map(p);
        } else {
          // Takes every remaining kind, so a new one without poles fails to compile here.
          for (auto& p : out.poles) p = map(p);
        }
        return out;
      },
      s);
}

}  // namespace

Seg map_segment_in_frame(const Seg& s, const Frame2& f, double angle) {
  return map_points(s, angle, [&](const Vec2& p) -> Vec2 {
    return {f.o[0] + p[0] * f.x[0] + p[1] * f.y[0], f.o[1] + p[0] * f.x[1] + p[1] * f.y[1]};
  });
}

Seg clone_segment_rotated(const Seg& s, double angle) {
  return map_points(s, angle, [](const Vec2& p) { return p; });
}

Seg segment_to_plane(const Seg& s, const PlaneDef& from, const PlaneDef& to, double angle) {
  // The same second axis plane_point derives, so with perpendicular unit axes and equal planes the
  // coordinates come back unchanged, up to rounding.
  const Vec3 ty = cross(to.normal, to.xDir);
  return map_points(s, angle, [&](const Vec2& p) -> Vec2 {
    const Vec3 q = plane_point(from, p[0], p[1]);
    const Vec3 d{q[0] - to.origin[0], q[1] - to.origin[1], q[2] - to.origin[2]};
    // The part of d along the normal is dropped here, which is what projects the point.
    return {dot(d, to.xDir), dot(d, ty)};
  });
}

std::vector<std::vector<Seg>> loops_to_plane(const std::vector<std::vector<Seg>>& loops, const PlaneDef& from,
                                             const PlaneDef& to, double angle) {
  std::vector<std::vector<Seg>> out;
  out.reserve(loops.size());
  for (const auto& loop : loops) {
    // An empty loop still gets its entry, so loop indices match the input.
    auto& mapped = out.emplace_back();
    mapped.reserve(loop.size());
    for (const auto& s : loop) mapped.push_back(segment_to_plane(s, from, to, angle));
  }
  return out;
}

}  // namespace korvel
