// Bindings of sewing: the stitch of surface bodies and a triangle mesh made into a solid.
#pragma once

#include <cstdint>
#include <span>

#include "common/result.h"
#include "occt/body_refs.h"
#include "occt/shape_handle.h"

namespace korvel {

// The sewn bodies: one piece, or a compound of the pieces. A stitch that makes nothing gives an empty
// compound, so ask occt_count_solids before taking the result for a solid.
Result<ShapeHandle> stitch_faces(const BodyRefs& bodies, double tolerance);

// What a mesh made into a solid held beside the solid.
struct MeshSolidReport {
  int pieces = 0;    // separate pieces: the solid is made of the first of them only
  int repeated = 0;  // triangles left out as repeats of an earlier triangle's corners
};

// x, y, z per vertex and three indices per triangle; an incomplete trailing vertex or triangle is ignored.
// The solid is the mesh's first piece; `report`, when given, says what else the mesh held.
Result<ShapeHandle> mesh_to_solid(std::span<const float> positions, std::span<const std::uint32_t> indices,
                                  MeshSolidReport* report = nullptr);

}  // namespace korvel
