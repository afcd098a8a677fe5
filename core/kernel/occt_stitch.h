// Flat entries that sew loose faces into shells and solids: stitching bodies, and a triangle mesh to a solid.
#pragma once

#include <cstdint>

extern "C" {

// Sews the faces of count bodies with the tolerance; closed shells become solids. The single piece
// when there is one, else a compound of the pieces (an empty one when nothing was sewn: its solid
// count is 0, so callers can tell it from a body).
int occt_stitch(int count, const int* shapes, double tolerance);

// One planar face per triangle, sewn into a solid. Every index must be below nverts and every
// coordinate finite; anything else is refused with a text before any modelling.
int occt_mesh_to_solid(int nverts, const float* positions, int ntris, const std::uint32_t* indices);

// What a mesh made into a solid held beside the solid, for the feature's status.
struct OcctMeshSolidReport {
  int pieces;    // separate pieces of the mesh: the solid is made of the first of them only
  int repeated;  // triangles left out as repeats of an earlier triangle's corners (either way round)
};

// The same, also filling `report` (when not null). A mesh whose edges have more than two triangles, or which
// encloses no volume, is refused with a text saying so.
int occt_mesh_to_solid_report(int nverts, const float* positions, int ntris, const std::uint32_t* indices,
                              OcctMeshSolidReport* report);

}  // extern "C"
