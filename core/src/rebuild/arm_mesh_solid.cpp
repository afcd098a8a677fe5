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
  MeshSolidReport report;
  auto solid = sound_body(mesh_to_solid(mesh->positions, mesh->indices, &report), kMeshSolidFaults);
  if (!solid) return std::move(solid).take_error();
  // What the solid is not made of is said, so nobody takes it for the whole mesh.
  std::string notes;
  if (report.repeated > 0)
    notes = "left out " + std::to_string(report.repeated) + (report.repeated == 1 ? " triangle" : " triangles") +
            " listed twice";
  if (report.pieces > 1)
    notes += (notes.empty() ? "" : "; ") + std::string("converted the first of ") + std::to_string(report.pieces) +
             " separate pieces";
  if (!notes.empty()) state.warning = std::move(notes);
  state.bodies.push_back(std::move(*solid));
  return {};
}

}  // namespace korvel
