// Bindings of the dress-ups on picked edges and faces: fillet, chamfer, draft and face deletion.
#pragma once

#include <span>
#include <vector>

#include "common/result.h"
#include "occt/refs.h"
#include "occt/shape_handle.h"

namespace korvel {

// points: the picks on the body (already snapped onto it); the body is only read.
Result<ShapeHandle> fillet_edges(const ShapeHandle& body, const std::vector<Vec3>& points, double radius);
Result<ShapeHandle> chamfer_edges(const ShapeHandle& body, const std::vector<Vec3>& points, double distance);
// A fillet or chamfer asked again on the same body, edges and size gives the one built before while it is kept:
// this forgets every kept one but those built on one of the bodies.
void keep_blends_on(std::span<const int> bodies);
struct BlendsKept {
  int kept = 0;         // fillets and chamfers kept now
  long long taken = 0;  // times a kept one was given in place of a new build, since the process started
};
Result<BlendsKept> blends_kept();
// angle in radians; the faces tilt about the neutral plane through fixed_origin with fixed_normal.
Result<ShapeHandle> draft_faces(const ShapeHandle& body, const std::vector<Vec3>& points, const Vec3& pull,
                                double angle, const Vec3& fixed_origin, const Vec3& fixed_normal);
Result<ShapeHandle> delete_faces(const ShapeHandle& body, const std::vector<Vec3>& points);

}  // namespace korvel
