// The faces of a form's patch grids joined into shells along the border spans they share, without sewing.
#pragma once

#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel::kernel {

// One grid's surface (parameters [0, u] x [0, v], span k over [k, k + 1]) and its Bezier poles, whose four
// borders are read in rising parameter order: v = 0 and v = v hold 3u + 1 poles, u = 0 and u = u hold 3v + 1.
struct FormGridBorder {
  Handle(Geom_Surface) surface;
  int u = 0, v = 0;
  // (3u + 1)(3v + 1) poles as x, y, z, the u index outer: the caller's array, read while the grids are joined.
  const double* poles = nullptr;
  gp_Pnt pole(int i, int j) const {
    const double* p =
        poles + 3 * (static_cast<std::size_t>(i) * static_cast<std::size_t>(3 * v + 1) + static_cast<std::size_t>(j));
    return gp_Pnt(p[0], p[1], p[2]);
  }
};

// Whether the faces, edges and vertices of the joined shape are made on the geometry kernel's worker threads
// or on the caller's alone; the shape is the same to the bit either way.
enum class FormThreads { all, one };

// One face's run along an edge: the grid, its border (in the order of the grid's sharp flags: u = 0, u = u,
// v = 0, v = v), the span on it, and whether the grid's parameter rises along the edge's own direction.
struct FormSpanUse {
  int grid = 0;
  int side = 0;
  int span = 0;
  bool rising = true;
};

// The joined shape's edges, each with the one or two runs of faces along it.
struct FormJoinedEdges {
  std::vector<TopoDS_Edge> edges;
  std::vector<std::array<FormSpanUse, 2>> uses;
  std::vector<std::uint8_t> count;
};

// A compound of the pieces (shells, and faces that share no span), every face on its grid's surface with
// the whole parameter rectangle as its boundary. Neighbouring cells of the cage write bit-identical poles
// along a span they share, so spans match by their poles exactly and each shared span becomes one edge of
// both faces: the cost grows with the spans, where sewing searches neighbours by distance. A null shape
// when the grids do not join that plainly (a span of no length, one met by three faces or twice by one
// face, neighbours wound against each other): the caller sews those.
// With `joined`, it receives the edges and the runs along them, which the shape holds too but would take a
// walk over its faces and their pcurves to tell.
TopoDS_Shape join_form_grids(const std::vector<FormGridBorder>& grids, double tolerance,
                             FormThreads threads = FormThreads::all, FormJoinedEdges* joined = nullptr);

}  // namespace korvel::kernel
