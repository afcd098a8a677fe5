// The faces of a form's patch grids joined into shells along the border spans they share, without sewing.
#pragma once

#include <Geom_Surface.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <vector>

namespace korvel::kernel {

// One grid's surface (parameters [0, u] x [0, v], span k over [k, k + 1]) and the poles of its four
// borders, each in rising parameter order: v = 0 and v = v hold 3u + 1 poles, u = 0 and u = u hold 3v + 1.
struct FormGridBorder {
  Handle(Geom_Surface) surface;
  int u = 0, v = 0;
  std::vector<gp_Pnt> bottom, right, top, left;  // v = 0, u = u, v = v, u = 0
};

// A compound of the pieces (shells, and faces that share no span), every face on its grid's surface with
// the whole parameter rectangle as its boundary. Neighbouring cells of the cage write bit-identical poles
// along a span they share, so spans match by their poles exactly and each shared span becomes one edge of
// both faces: the cost grows with the spans, where sewing searches neighbours by distance. A null shape
// when the grids do not join that plainly (a span of no length, one met by three faces or twice by one
// face, neighbours wound against each other): the caller sews those.
TopoDS_Shape join_form_grids(const std::vector<FormGridBorder>& grids, double tolerance);

}  // namespace korvel::kernel
