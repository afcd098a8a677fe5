// The thread binding.
#include "occt/thread.h"

#include "kernel/occt_thread.h"

namespace korvel {

Result<ShapeHandle> cut_thread(const ShapeHandle& body, const Vec3& origin, const Vec3& axis, double radius,
                               double pitch, double length, bool external) {
  // No argument is checked here, so a pitch of 0 surfaces only as a 0 id that adopt_handle turns
  // into the error.
  return adopt_handle(occt_thread(body.raw(), origin.data(), axis.data(), radius, pitch, length, external ? 1 : 0));
}

}  // namespace korvel
