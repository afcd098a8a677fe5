// The sketch and 3D-sketch arms: store the sketch for later features, following an attached face.
#include <cmath>
#include <limits>

#include "occt/refs.h"
#include "rebuild/arms.h"

namespace korvel {

// Moves only a copy of the plane; with no face point found, the sketch stays where it was drawn.
Result<void> sketch_arm(const std::string& id, const Sketch& sketch, RebuildState& state) {
  PlaneDef plane = sketch.plane;
  plane.normal = normalized(plane.normal);
  plane.xDir = normalized(plane.xDir);

  if (sketch.attach) {
    const Vec3 n = normalized(sketch.attach->normal);
    const Vec3& p = sketch.attach->point;
    std::optional<Vec3> found;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& body : state.bodies) {
      const auto point = parallel_face_point(body, p, n);
      if (!point) continue;
      const Vec3& f = *point;
      const Vec3 d{f[0] - p[0], f[1] - p[1], f[2] - p[2]};
      const double dist = std::sqrt(dot(d, d));
      // Of two bodies equally near, the earlier in the list wins.
      if (dist < best) {
        best = dist;
        found = f;
      }
    }
    if (found) {
      // Only the offset along the normal counts: with p (0,0,0), n (0,0,1) and found (3,4,5), d is
      // 5 and the origin shifts by 5 along n, never sideways.
      const double d = dot({(*found)[0] - p[0], (*found)[1] - p[1], (*found)[2] - p[2]}, n);
      if (std::abs(d) > 1e-9) {
        for (int i = 0; i < 3; ++i) plane.origin[i] += d * n[i];
        state.moved.insert_or_assign(id, MovedSketch{plane.origin, *found});
      }
    }
  }
  // Geometry and regions are held by pointer, so the sketch must outlive this entry.
  state.sketches.insert_or_assign(id, SketchEntry{&sketch.geom, &sketch.regions, plane});
  return {};
}

Result<void> sketch3d_arm(const std::string& id, const Sketch3d& sketch, RebuildState& state) {
  // Points into the feature too; a repeated id replaces the earlier entry.
  state.sketches3d.insert_or_assign(id, &sketch.points);
  return {};
}

}  // namespace korvel
