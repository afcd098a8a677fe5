// Binding of the modelled screw thread, used by the thread feature and by tapped holes.
#pragma once

#include <array>

#include "common/result.h"
#include "occt/shape_handle.h"

namespace korvel {

using Vec3 = std::array<double, 3>;

// Cuts a right-hand thread into `body` (borrowed, left as it was) and returns the threaded body.
// origin: a point on the thread's axis where the thread starts; axis: the direction it runs from
// there (any length but zero); radius: the threaded surface's radius, the major radius of a shaft
// (external) or the radius of a hole's wall (internal); pitch: the advance per turn, above 0;
// length: the threaded length along the axis (a quarter turn at least). All in millimetres.
// Fails with the kernel's text, for instance "thread pitch must be positive" or "the thread could
// not be cut into the body" (the helix misses the body: a radius that does not match its surface).
// Takes a few seconds for ten turns.
Result<ShapeHandle> cut_thread(const ShapeHandle& body, const Vec3& origin, const Vec3& axis, double radius,
                               double pitch, double length, bool external);

}  // namespace korvel
