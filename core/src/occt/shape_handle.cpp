// Release and copy of owned shape handles.
#include "occt/shape_handle.h"

#include "kernel/occt.h"
#include "occt/kernel_error.h"

namespace korvel {

void ShapeHandle::reset() {
  // id_ is already 0 when the release runs, so a later reset or the destructor cannot release the
  // entry twice.
  if (id_ != 0) occt_release(static_cast<int>(std::exchange(id_, 0)));
}

Result<ShapeHandle> ShapeHandle::copy() const { return adopt_handle(occt_copy_handle(raw())); }

Result<ShapeHandle> adopt_handle(int id) {
  // So a successful result never holds an empty owner.
  if (id == 0) return fail(last_kernel_error());
  return ShapeHandle(static_cast<std::uint32_t>(id));
}

}  // namespace korvel
