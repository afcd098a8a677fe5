// The sewing bindings.
#include "occt/stitch.h"

#include <limits>

#include "kernel/occt_stitch.h"
#include "kernel/stitch/mesh_input.h"

namespace korvel {

Result<ShapeHandle> stitch_faces(const BodyRefs& bodies, double tolerance) {
  const std::vector<int> ids = handle_ids(bodies);
  return adopt_handle(occt_stitch(static_cast<int>(ids.size()), ids.data(), tolerance));
}

Result<ShapeHandle> mesh_to_solid(std::span<const float> positions, std::span<const std::uint32_t> indices,
                                  MeshSolidReport* report) {
  // The flat interface counts vertices and triangles in 32-bit integers.
  constexpr std::size_t kMaxCount = std::numeric_limits<int>::max();
  if (positions.size() / 3 > kMaxCount || indices.size() / 3 > kMaxCount) return fail("mesh is too large");
  const int nverts = static_cast<int>(positions.size() / 3), ntris = static_cast<int>(indices.size() / 3);
  // A mesh comes from a document, so it is checked here, before the kernel layer is entered at all.
  if (std::string fault = kernel::mesh_input_fault(nverts, positions.data(), ntris, indices.data()); !fault.empty())
    return fail(std::move(fault));
  OcctMeshSolidReport got{};
  auto solid = adopt_handle(occt_mesh_to_solid_report(nverts, positions.data(), ntris, indices.data(), &got));
  if (solid && report != nullptr) *report = MeshSolidReport{got.pieces, got.repeated};
  return solid;
}

}  // namespace korvel
