// A triangle mesh made into a solid straight from its indexed topology: each vertex once, each edge once,
// shared by its two triangles, one planar face per triangle. Sewing finds the same shell, but by searching
// for neighbours among all the faces; the mesh already says who its neighbours are.
#pragma once

#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <vector>

#include "kernel/naming.h"

namespace korvel::kernel {

// The mesh's corners welded within a distance: vertices of the same place share one index, the first one's.
struct WeldedMesh {
  std::vector<double> points;            // x, y, z per welded vertex
  std::vector<std::uint32_t> triangles;  // three welded indices per triangle that is kept
  std::vector<std::uint32_t> source;     // per triangle kept, its place among the mesh's triangles
};

// The name of the face made of triangle `t` of the mesh: the feature and the triangle's place in the mesh.
std::string mesh_face_name(std::uint32_t t);

// The triangles with all three sides at least `degenerate` long (the others are left out), their corners
// welded when they lie within `weld` of each other.
WeldedMesh weld_mesh(int nverts, const float* positions, int ntris, const std::uint32_t* indices, double degenerate,
                     double weld);

struct MeshSolidBuild {
  // False when the welded mesh is not a clean closed 2-manifold (an edge used by other than two triangles,
  // neighbours wound against each other, a triangle collapsed by welding or too thin for a plane): the
  // caller sews instead.
  bool clean = false;
  TopoDS_Shape solid;  // the first piece's solid, outward
  int pieces = 0;      // separate pieces of the mesh (joined by no edge)
  Names names;         // each face named after its triangle
};

// The solid of the piece holding the first triangle, built from the topology alone.
MeshSolidBuild solid_of_mesh_topology(const WeldedMesh& mesh);

}  // namespace korvel::kernel
