// The sewing bindings.
#include "occt/stitch.h"

#include "kernel/occt_stitch.h"

namespace korvel {

Result<ShapeHandle> stitch_faces(const BodyRefs& bodies, double tolerance) {
  const std::vector<int> ids = handle_ids(bodies);
  return adopt_handle(occt_stitch(static_cast<int>(ids.size()), ids.data(), tolerance));
}

Result<ShapeHandle> mesh_to_solid(std::span<const float> positions, std::span<const std::uint32_t> indices) {
  return adopt_handle(occt_mesh_to_solid(static_cast<int>(positions.size() / 3), positions.data(),
                                         static_cast<int>(indices.size() / 3), indices.data()));
}

}  // namespace korvel
