// The offset bindings: flatten the picks, call the entry, own the result or read the error text.
#include "occt/offset.h"

#include "kernel/occt_offset.h"

namespace korvel {

// Passes each shell, offset and thicken request to one kernel entry and hands what comes back to
// adopt_handle, which yields the Result. The functions share no state here and need no order of
// calls.
Result<ShapeHandle> shell_solid(const ShapeHandle& body, const std::vector<Vec3>& points, double thickness) {
  const std::vector<double> refs = flatten_subrefs(points);
  // The count is of picks, not of numbers: two picks pass 2 along with six doubles.
  return adopt_handle(occt_shell(body.raw(), static_cast<int>(points.size()), refs.data(), thickness));
}

Result<ShapeHandle> offset_shape(const ShapeHandle& body, double distance) {
  return adopt_handle(occt_offset(body.raw(), distance));
}

Result<ShapeHandle> thicken_surface(const ShapeHandle& body, double thickness) {
  return adopt_handle(occt_thicken_surface(body.raw(), thickness));
}

Result<ShapeHandle> thicken_face(const ShapeHandle& body, const Vec3& point, double distance) {
  // The last argument, 1 here and 0 in thicken_face_unoriented, is all that sets the two calls
  // apart.
  return adopt_handle(occt_thicken(body.raw(), point.data(), distance, 1));
}

Result<ShapeHandle> thicken_face_unoriented(const ShapeHandle& body, const Vec3& point, double distance) {
  return adopt_handle(occt_thicken(body.raw(), point.data(), distance, 0));
}

}  // namespace korvel
