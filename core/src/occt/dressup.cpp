// The dress-up bindings: flatten the picks, call the entry, own the result or read the error text.
#include "occt/dressup.h"

#include "kernel/occt_dressup.h"
#include "occt/kernel_error.h"

namespace korvel {

// Passes picked points, sizes and directions to the kernel layer's dress-up entries and wraps the
// shape they return in an owned handle or an error. Each operation flattens its picks into a local
// array that outlives the call, and passes the number of points, not of doubles. The two blend
// functions build no shape: one trims the kept fillets and chamfers, the other reports on them.
Result<ShapeHandle> fillet_edges(const ShapeHandle& body, const std::vector<Vec3>& points, double radius) {
  const std::vector<double> refs = flatten_subrefs(points);
  return adopt_handle(occt_fillet(body.raw(), static_cast<int>(points.size()), refs.data(), radius));
}

Result<ShapeHandle> chamfer_edges(const ShapeHandle& body, const std::vector<Vec3>& points, double distance) {
  const std::vector<double> refs = flatten_subrefs(points);
  return adopt_handle(occt_chamfer(body.raw(), static_cast<int>(points.size()), refs.data(), distance));
}

void keep_blends_on(std::span<const int> bodies) {
  occt_keep_blends_on(static_cast<int>(bodies.size()), bodies.data());
}

Result<BlendsKept> blends_kept() {
  BlendsKept out;
  // The entry returns the count and writes the second figure through the pointer; a negative count
  // means failure, so the error text is read before any other kernel call.
  out.kept = occt_blends_kept(&out.taken);
  if (out.kept < 0) return fail(last_kernel_error());
  return out;
}

Result<ShapeHandle> draft_faces(const ShapeHandle& body, const std::vector<Vec3>& points, const Vec3& pull,
                                double angle, const Vec3& fixed_origin, const Vec3& fixed_normal) {
  const std::vector<double> refs = flatten_subrefs(points);
  return adopt_handle(occt_draft(body.raw(), static_cast<int>(points.size()), refs.data(), pull.data(), angle,
                                 fixed_origin.data(), fixed_normal.data()));
}

Result<ShapeHandle> delete_faces(const ShapeHandle& body, const std::vector<Vec3>& points) {
  const std::vector<double> refs = flatten_subrefs(points);
  return adopt_handle(occt_delete_faces(body.raw(), static_cast<int>(points.size()), refs.data()));
}

}  // namespace korvel
