// Measures of lofts, thickened and offset patches, and shelled lofts against a far finer integral: volume, area and
// centre within 1e-7 of it on every kind of face, and the estimate a check sums from the faces within its own margin
// of the measure.
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Sinert.hxx>
#include <BRepGProp_Vinert.hxx>
#include <GProp_GProps.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <math.hxx>
#include <math_Vector.hxx>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/measure/kept_measures.h"
#include "kernel/measure/measures.h"
#include "measure_rows.h"

namespace korvel {
namespace {

using kernel::measure_shape;
using testing::measure_rows::MeasureRow;

// A fine integral of the shape about the origin, apart from the measures': a whole freeform patch (one whose
// boundary is its parameter rectangle, as lofts' sides and offsets of them are) at 24 x 24 Gauss points in each of
// 32 x 32 equal pieces of every knot span, any other face by OpenCASCADE's adaptive integration at 1e-11 (which
// misses offset surfaces, so it is not asked of them).
struct Fine {
  double volume = 0, area = 0;
  gp_XYZ moment;
};

Fine fine_integral(const TopoDS_Shape& shape) {
  static const math_Vector points = [] {
    math_Vector x(1, 24);
    math::GaussPoints(24, x);
    return x;
  }();
  static const math_Vector weights = [] {
    math_Vector w(1, 24);
    math::GaussWeights(24, w);
    return w;
  }();
  Fine out;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& face = TopoDS::Face(ex.Current());
    double u0, u1, v0, v1;
    if (!kernel::whole_freeform_patch(face, u0, u1, v0, v1)) {
      BRepGProp_Face integrand(face);
      BRepGProp_Domain volume_domain(face), area_domain(face);
      const gp_Pnt origin(0, 0, 0);
      const BRepGProp_Vinert volume(integrand, volume_domain, origin, 1e-11);
      const BRepGProp_Sinert area(integrand, area_domain, origin, 1e-11);
      out.volume += volume.Mass();
      out.moment += volume.CentreOfMass().XYZ() * volume.Mass();
      out.area += area.Mass();
      continue;
    }
    BRepAdaptor_Surface surface(face, Standard_False);
    const auto cuts = [&](bool along_u, double a, double b) {
      const int n = along_u ? surface.NbUIntervals(GeomAbs_CN) : surface.NbVIntervals(GeomAbs_CN);
      TColStd_Array1OfReal knots(1, n + 1);
      if (along_u)
        surface.UIntervals(knots, GeomAbs_CN);
      else
        surface.VIntervals(knots, GeomAbs_CN);
      std::vector<double> spans{a};
      for (int i = 1; i <= n + 1; ++i)
        if (knots(i) > a && knots(i) < b) spans.push_back(knots(i));
      spans.push_back(b);
      std::vector<double> fine;
      for (std::size_t i = 0; i + 1 < spans.size(); ++i)
        for (int k = 0; k < 32; ++k) fine.push_back(spans[i] + (spans[i + 1] - spans[i]) * k / 32);
      fine.push_back(b);
      return fine;
    };
    const std::vector<double> us = cuts(true, u0, u1), vs = cuts(false, v0, v1);
    const double sign = face.Orientation() == TopAbs_REVERSED ? -1 : 1;
    for (std::size_t i = 0; i + 1 < us.size(); ++i)
      for (std::size_t j = 0; j + 1 < vs.size(); ++j) {
        const double hu = 0.5 * (us[i + 1] - us[i]), hv = 0.5 * (vs[j + 1] - vs[j]);
        for (int a = 1; a <= 24; ++a)
          for (int b = 1; b <= 24; ++b) {
            gp_Pnt p;
            gp_Vec du, dv;
            surface.D1(us[i] + hu * (1 + points(a)), vs[j] + hv * (1 + points(b)), p, du, dv);
            const gp_Vec n = du.Crossed(dv);
            const double w = hu * hv * weights(a) * weights(b);
            const double cone = sign * p.XYZ().Dot(n.XYZ()) / 3 * w;
            out.volume += cone;
            out.moment += p.XYZ() * (0.75 * cone);
            out.area += n.Magnitude() * w;
          }
      }
  }
  return out;
}

class MeasureTable : public ::testing::TestWithParam<MeasureRow> {};

TEST_P(MeasureTable, VolumeAreaAndCentreWithinATenMillionthOfAFineIntegral) {
  const TopoDS_Shape shape = GetParam().make();
  ASSERT_FALSE(shape.IsNull());
  const Fine fine = fine_integral(shape);
  const kernel::ShapeMeasures m = measure_shape(shape);
  EXPECT_NEAR(m.volume, fine.volume, 1e-7 * std::abs(fine.volume));
  if (GetParam().volume != 0) {
    EXPECT_NEAR(m.volume, GetParam().volume, 1e-6 * GetParam().volume);
  }
  EXPECT_NEAR(m.area, fine.area, 1e-7 * fine.area);
  const gp_Pnt centre(fine.moment / fine.volume);
  EXPECT_NEAR(m.centre.Distance(centre), 0, 1e-7 * std::cbrt(std::abs(fine.volume)));
  // The estimate a check sums face by face stays within its margin of the measure, where it can sum at all.
  const kernel::SolidEstimate e = kernel::estimate_solid(shape);
  if (std::isfinite(e.margin)) {
    EXPECT_NEAR(e.volume, m.volume, e.margin);
    EXPECT_NEAR(e.area, m.area, 1e-7 * m.area);
  }
}

INSTANTIATE_TEST_SUITE_P(LoftsAndOffsets, MeasureTable, ::testing::ValuesIn(testing::measure_rows::all()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvel
