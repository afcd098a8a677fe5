// A form body's display mesh and measures taken from the bicubic patches it was made of, in place of meshing
// and integrating its B-spline faces: the mesh at the deflection asked for, the volume, area and centre by
// quadrature, the box from the patches. The faces stay the body for everything else.
#pragma once

#include <Geom_Surface.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <vector>

#include "kernel/form/form_shell.h"
#include "kernel/mesh/known_mesh.h"

namespace korvel::kernel {

// One grid as the form was made of it: the surface its face lies on, its spans, its Bezier poles
// ((3u + 1)(3v + 1) of them, x, y, z each, u index outer) and its 2u + 2v sharp flags (the spans of u = 0,
// u = u, v = 0, v = v).
struct FormGridPatches {
  const Geom_Surface* surface = nullptr;
  int u = 0, v = 0;
  const double* poles = nullptr;
  const std::uint8_t* flags = nullptr;
};

// What is known of a body whose faces are the grids' faces, each on its whole parameter rectangle and joined
// along whole border spans; null for any other body (sewn, moved, trimmed), which is then meshed and measured
// from its faces. With `joined`, the edges of the body that joining the grids made, the border spans an edge
// runs along are read from it instead of from the edge's pcurves. The display meshes are made on the kernel's
// worker threads unless `threads` asks for one; they are the same to the bit either way.
KnownMeshPtr form_known_mesh(const TopoDS_Shape& body, const std::vector<FormGridPatches>& grids,
                             const FormJoinedEdges* joined = nullptr, FormThreads threads = FormThreads::all);

}  // namespace korvel::kernel
