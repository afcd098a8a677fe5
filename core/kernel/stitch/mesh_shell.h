// A triangle mesh made into a solid straight from its indexed topology: each vertex once, each edge once,
// shared by its two triangles, one planar face per triangle. Sewing finds the same shell, but by searching
// for neighbours among all the faces; the mesh already says who its neighbours are.
#pragma once

#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/mesh/known_mesh.h"
#include "kernel/naming/naming.h"

namespace korvel::kernel {

// The corners and triangles a solid is made of: the mesh's vertices as it lists them, or its corners welded.
struct MeshCorners {
  std::vector<double> points;                // x, y, z per corner
  std::vector<std::uint32_t> triangles;      // three corners per triangle that is kept
  std::vector<std::uint32_t> source;         // per triangle kept, its place among the mesh's triangles
  std::vector<std::uint32_t> corner_of;      // per vertex of the mesh, its corner (UINT32_MAX: none)
  std::size_t repeated = 0;                  // triangles left out as repeats of an earlier triangle's corners
  std::vector<std::uint32_t> reversed_kept;  // per repeat that runs round the other way, the kept triangle
  bool broken = false;                       // the time limit broke the work off
};

// The name of the face made of triangle `t` of the mesh: the feature and the triangle's place in the mesh.
std::string mesh_face_name(std::uint32_t t);

// The triangles with all three sides at least `degenerate` long (the others are left out), on the mesh's
// vertices as it lists them: two vertices at one place stay two corners.
MeshCorners listed_corners(int nverts, const float* positions, int ntris, const std::uint32_t* indices,
                           double degenerate);

// The same with the corners welded when they lie within `weld` of each other (the first one's position is
// kept). As the page's weld does, triangles that welding collapses are left out, and so are repeats of an
// earlier triangle's corners, the other way round included: the first one stays.
MeshCorners welded_corners(int nverts, const float* positions, int ntris, const std::uint32_t* indices,
                           double degenerate, double weld);

struct MeshTopology {
  // A closed 2-manifold that a solid can be made of: every edge between exactly two triangles that run it in
  // opposite directions, and every triangle spanning a plane.
  bool clean = false;
  bool broken = false;                   // the time limit broke the work off
  std::size_t crowded = 0;               // edges of three or more triangles
  int pieces = 0;                        // pieces joined by no edge (counted when clean)
  std::vector<std::uint32_t> piece;      // per triangle, the first triangle of its piece (when clean)
  std::vector<std::uint32_t> side_edge;  // per side k (corner k to k + 1) of each triangle, its edge
  std::size_t edges = 0;
  std::vector<int> edge_uses;  // per edge, the triangles on it (when the edges were all walked)
};

MeshTopology mesh_topology(const MeshCorners& mesh);

// The triangles left out of `mesh` as the other way round of a kept triangle that lies on an edge of three or
// more triangles: faces two closed parts share, each listing them its own way.
std::size_t reversed_on_crowded_edges(const MeshCorners& mesh, const MeshTopology& topology);

// The parts (triangles joined across edges of exactly two) that have a triangle on an edge of three or more, by
// their triangle counts, largest first; empty when the mesh has such an edge and an open one too (Repair splits
// an edge of three or more triangles that runs into a hole, so it still has work there) or none at all.
std::vector<std::size_t> touching_part_sizes(const MeshCorners& mesh, const MeshTopology& topology);

// Whether corners of different pieces of `listed` are one corner in `welded` (the same mesh welded): the
// pieces touch, and the mesh does not stand apart as it lists itself.
bool pieces_touch(const MeshCorners& listed, const MeshTopology& topology, const MeshCorners& welded);

// Whether no sewing within `gap` can close any piece of `mesh`: every piece (triangles joined across their
// edges, or along open edges that run beside each other within the gap) has an open edge, one triangle's side,
// along which no other open edge runs for its whole length. Sewing joins open edges only where others run
// along them (a corner on another triangle's side among them), so such a mesh is open whatever sewing does.
// False when some piece may still close, or when the time limit broke the work off.
bool open_beyond_sewing(const MeshCorners& mesh, const MeshTopology& topology, double gap);

struct MeshPieceSolid {
  TopoDS_Shape solid;  // the first piece's solid, outward
  Names names;         // each face named after its triangle
  KnownMeshPtr known;  // its display mesh and measures, from the triangles
  double volume = 0;   // of the first piece, mm³
  double area = 0;     // mm²
  double reach = 0;    // the largest coordinate of its corners, in magnitude
  bool broken = false;
};

// The solid of the piece holding the first triangle of a clean mesh, built from the topology alone.
MeshPieceSolid first_piece_solid(const MeshCorners& mesh, const MeshTopology& topology);

// Whether a closed surface of this volume and area encloses nothing a solid could hold: it is thinner on
// average than the gap that sewing closes, or than what rounding its 32-bit coordinates leaves of a flat one.
bool encloses_no_volume(double volume, double area, double reach);

}  // namespace korvel::kernel
