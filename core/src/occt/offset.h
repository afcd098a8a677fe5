// Bindings of the operations that grow or hollow bodies by offsetting faces: shell, offset and thicken.
#pragma once

#include <vector>

#include "common/result.h"
#include "occt/refs.h"
#include "occt/shape_handle.h"

namespace korvel {

// points: the faces to leave open (already snapped onto the body); thickness positive lays the wall inside.
Result<ShapeHandle> shell_solid(const ShapeHandle& body, const std::vector<Vec3>& points, double thickness);
// Every face moved by distance, positive outwards.
Result<ShapeHandle> offset_shape(const ShapeHandle& body, double distance);
// A surface body grown into a solid; never an inside-out one.
Result<ShapeHandle> thicken_surface(const ShapeHandle& body, double thickness);
// The face at point grown into a solid along its normal, turned right way out.
Result<ShapeHandle> thicken_face(const ShapeHandle& body, const Vec3& point, double distance);
// The same, left as the offset made it (it may be inside out).
Result<ShapeHandle> thicken_face_unoriented(const ShapeHandle& body, const Vec3& point, double distance);

}  // namespace korvel
