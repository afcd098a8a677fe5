// Bindings of the dress-ups on picked edges and faces: fillet, chamfer, draft and face deletion.
#pragma once

#include <vector>

#include "common/result.h"
#include "occt/refs.h"
#include "occt/shape_handle.h"

namespace korvel {

// points: the picks on the body (already snapped onto it); the body is only read.
Result<ShapeHandle> fillet_edges(const ShapeHandle& body, const std::vector<Vec3>& points, double radius);
Result<ShapeHandle> chamfer_edges(const ShapeHandle& body, const std::vector<Vec3>& points, double distance);
// angle in radians; the faces tilt about the neutral plane through fixed_origin with fixed_normal.
Result<ShapeHandle> draft_faces(const ShapeHandle& body, const std::vector<Vec3>& points, const Vec3& pull,
                                double angle, const Vec3& fixed_origin, const Vec3& fixed_normal);
Result<ShapeHandle> delete_faces(const ShapeHandle& body, const std::vector<Vec3>& points);

}  // namespace korvel
