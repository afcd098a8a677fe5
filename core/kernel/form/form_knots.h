// The inner knots of a form grid's surface lowered where the surface stays within a tolerance.
#pragma once

#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

namespace korvel::kernel {

// A cubic B-spline surface's poles (rows along u), knots and multiplicities.
struct CubicGrid {
  TColgp_Array2OfPnt poles;
  TColStd_Array1OfReal uknots, vknots;
  TColStd_Array1OfInteger umults, vmults;
};

// The grid of u x v cubic Bezier spans (knots 0..u and 0..v, every inner knot of multiplicity 3) with each
// inner knot lowered to multiplicity 1, else 2, where the surface stays within the tolerance: the u knots
// last first, then the v knots. The same result, to the bit, as OpenCASCADE's knot removal on the whole
// surface, which copies every pole for every knot; here each knot is taken off a band of spans around it,
// since removal changes nothing farther away, so the work grows with the poles and not with their square.
CubicGrid smooth_form_grid(const TColgp_Array2OfPnt& bezier_poles, int u, int v, double tolerance);
// The same from the (3u + 1)(3v + 1) poles as x, y, z, the u index outer.
CubicGrid smooth_form_grid(const double* bezier_poles, int u, int v, double tolerance);

}  // namespace korvel::kernel
