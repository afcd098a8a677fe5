// The mesh-solid arm: a triangle mesh sent with the document, sewn into a solid body.
#include "model/limits.h"
#include "occt/stitch.h"
#include "rebuild/arms.h"
#include "rebuild/body_guard.h"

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
  int pieces = 0;
  auto solid = sound_body(mesh_to_solid(mesh->positions, mesh->indices, &pieces), kMeshSolidFaults);
  if (!solid) return std::move(solid).take_error();
  // Only the first piece becomes the solid; say so, so nobody takes it for the whole mesh.
  if (pieces > 1) state.warning = "converted the first of " + std::to_string(pieces) + " separate pieces";
  state.bodies.push_back(std::move(*solid));
  return {};
}

}  // namespace korvel
