// Two bicubic freeform patches side by side, registered as form surfaces and sewn into one shell.
#pragma once

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepLib.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/form/form_surface.h"
#include "test_shapes.h"

namespace korvel::testing {

// One bicubic Bezier patch over x in [x0, x0 + 3], y in [0, 3], heights z[i] along x.
inline Handle(Geom_BSplineSurface) patch(double x0, const std::array<double, 4>& z) {
  TColgp_Array2OfPnt poles(1, 4, 1, 4);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) poles.SetValue(i + 1, j + 1, gp_Pnt(x0 + i, j, z[i]));
  }
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0), knots.SetValue(2, 1);
  TColStd_Array1OfInteger mults(1, 2);
  mults.SetValue(1, 4), mults.SetValue(2, 4);
  return new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
}

// z = 0.05 x^2 over [0, 3], then a second patch whose slope at the join is 2.6 degrees steeper.
struct TwoPatches {
  Handle(Geom_BSplineSurface) a = patch(0, {0, 0, 0.15, 0.45});
  Handle(Geom_BSplineSurface) b = patch(3, {0.45, 0.8, 1.2, 1.8});
  // Registers both surfaces (the first with its given sharp flags) and sews their faces into one
  // body; `tangent_join` records the join's regularity, as the form builder does, so it counts as
  // a tangent edge.
  ShapeHandle body(std::vector<std::uint8_t> flags_a = {0, 0, 0, 0}, bool tangent_join = false) const {
    kernel::register_form_surface(a, 1, 1, std::move(flags_a));
    kernel::register_form_surface(b, 1, 1, {0, 0, 0, 0});
    BRepBuilderAPI_Sewing sewing(1e-6);
    sewing.Add(BRepBuilderAPI_MakeFace(a, 1e-7).Face());
    sewing.Add(BRepBuilderAPI_MakeFace(b, 1e-7).Face());
    sewing.Perform();
    TopoDS_Shape sewn = sewing.SewedShape();
    if (tangent_join) BRepLib::EncodeRegularity(sewn, 0.1);
    return registered(sewn);
  }
};

}  // namespace korvel::testing
