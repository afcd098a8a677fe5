// The mesh-solid arm: a triangle mesh sent with the document, sewn into a solid body.
#include "model/limits.h"
#include "occt/stitch.h"
#include "rebuild/arms.h"

namespace korvel {

Result<void> mesh_solid_arm(const MeshSolid& f, RebuildState& state) {
  const MeshData* mesh = nullptr;
  if (state.meshes) {
    for (const MeshData& m : *state.meshes) {
      if (m.id == f.mesh) {
        mesh = &m;
        break;
      }
    }
  }
  if (!mesh) return fail("mesh body not found");
  if (auto numbers = limits::check_mesh_numbers(*mesh); !numbers) return numbers;
  auto solid = mesh_to_solid(mesh->positions, mesh->indices);
  if (!solid) return std::move(solid).take_error();
  state.bodies.push_back(std::move(*solid));
  return {};
}

}  // namespace korvel
