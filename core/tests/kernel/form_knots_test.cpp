// A form grid's knots lowered band by band give the very surface that knot removal on the whole surface
// gives: the same poles to the bit and the same multiplicities, on smooth, creased and kinked grids.
#include <gtest/gtest.h>

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "kernel/form/form_knots.h"

namespace korvel::testing {
namespace {

using kernel::CubicGrid;
using kernel::smooth_form_grid;

void fill_knots(int spans, int inner_mult, TColStd_Array1OfReal& knots, TColStd_Array1OfInteger& mults) {
  for (int k = 0; k <= spans; ++k) {
    knots.SetValue(k + 1, k);
    mults.SetValue(k + 1, k == 0 || k == spans ? 4 : inner_mult);
  }
}

// The Bezier poles ((3u + 1) x (3v + 1)) of a uniform cubic B-spline surface over a waved control net:
// smooth to the second order across every span border.
TColgp_Array2OfPnt smooth_bezier_poles(int u, int v) {
  TColgp_Array2OfPnt net(1, u + 3, 1, v + 3);
  for (int i = 1; i <= u + 3; ++i)
    for (int j = 1; j <= v + 3; ++j)
      net.SetValue(i, j, gp_Pnt(3.0 * i, 2.5 * j, std::sin(0.7 * i) * std::cos(0.4 * j)));
  TColStd_Array1OfReal uk(1, u + 1), vk(1, v + 1);
  TColStd_Array1OfInteger um(1, u + 1), vm(1, v + 1);
  fill_knots(u, 1, uk, um);
  fill_knots(v, 1, vk, vm);
  Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(net, uk, vk, um, vm, 3, 3);
  if (u > 1) s->IncreaseUMultiplicity(2, u, 3);
  if (v > 1) s->IncreaseVMultiplicity(2, v, 3);
  return s->Poles();
}

// What the builder did before: every knot removed on the whole surface.
CubicGrid whole_surface_removal(const TColgp_Array2OfPnt& poles, int u, int v, double tolerance) {
  TColStd_Array1OfReal uk(1, u + 1), vk(1, v + 1);
  TColStd_Array1OfInteger um(1, u + 1), vm(1, v + 1);
  fill_knots(u, 3, uk, um);
  fill_knots(v, 3, vk, vm);
  Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
  for (int k = s->NbUKnots() - 1; k >= 2; --k)
    if (!s->RemoveUKnot(k, 1, tolerance)) s->RemoveUKnot(k, 2, tolerance);
  for (int k = s->NbVKnots() - 1; k >= 2; --k)
    if (!s->RemoveVKnot(k, 1, tolerance)) s->RemoveVKnot(k, 2, tolerance);
  CubicGrid out{s->Poles(), s->UKnots(), s->VKnots(), s->UMultiplicities(), s->VMultiplicities()};
  return out;
}

struct Case {
  const char* label;
  int u, v;
  // Changes to the smooth poles: the kind of border they break, and where.
  enum Break { none, second_order, position, everywhere } what;
  double size;  // of the change
};

TColgp_Array2OfPnt case_poles(const Case& c) {
  TColgp_Array2OfPnt p = smooth_bezier_poles(c.u, c.v);
  auto move = [&p](int i, int j, gp_Vec d) { p.ChangeValue(i + 1, j + 1).Translate(d); };
  const int rows = 3 * c.u + 1, cols = 3 * c.v + 1;
  switch (c.what) {
    case Case::none:
      break;
    case Case::second_order:
      // The three poles at every third u border and second v border moved together: still smooth to the
      // first order there, no longer to the second.
      for (int k = 1; k < c.u; k += 3)
        for (int j = 0; j < cols; ++j)
          for (int d = -1; d <= 1; ++d) move(3 * k + d, j, gp_Vec(0, 0, c.size));
      for (int k = 1; k < c.v; k += 2)
        for (int i = 0; i < rows; ++i)
          for (int d = -1; d <= 1; ++d) move(i, 3 * k + d, gp_Vec(c.size, 0, 0));
      break;
    case Case::position:
      // A kink along one border each way.
      for (int j = 0; j < cols; ++j) move(3 * (c.u / 2), j, gp_Vec(0, 0, c.size));
      for (int i = 0; i < rows; ++i) move(i, 3 * (c.v / 2), gp_Vec(0, c.size, 0));
      break;
    case Case::everywhere:
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) move(i, j, gp_Vec(0, 0, c.size * std::sin(13.0 * i + 7.0 * j)));
      break;
  }
  return p;
}

bool same_bits(const gp_Pnt& a, const gp_Pnt& b) {
  const double x[3] = {a.X(), a.Y(), a.Z()}, y[3] = {b.X(), b.Y(), b.Z()};
  return std::memcmp(x, y, sizeof x) == 0;
}

const Case kCases[] = {
    {"one_span", 1, 1, Case::none, 0},
    {"two_by_one_smooth", 2, 1, Case::none, 0},
    {"one_by_nine_smooth", 1, 9, Case::none, 0},
    {"smooth", 23, 17, Case::none, 0},
    {"long_strip", 60, 2, Case::none, 0},
    {"second_order_breaks", 19, 14, Case::second_order, 0.05},
    {"second_order_breaks_within_tolerance", 19, 14, Case::second_order, 2e-6},
    {"kinks", 12, 11, Case::position, 0.3},
    {"kinks_near_tolerance", 12, 11, Case::position, 1.5e-5},
    {"rough_everywhere", 9, 8, Case::everywhere, 0.2},
    {"slightly_rough_everywhere", 16, 15, Case::everywhere, 4e-6},
};

TEST(FormKnots, BandRemovalIsWholeSurfaceRemoval) {
  constexpr double kTolerance = 1e-5;
  std::set<int> outcomes;  // the multiplicities the knots ended with, over the whole table
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const TColgp_Array2OfPnt poles = case_poles(c);
    const CubicGrid want = whole_surface_removal(poles, c.u, c.v, kTolerance);
    const CubicGrid got = smooth_form_grid(poles, c.u, c.v, kTolerance);
    ASSERT_EQ(got.umults.Length(), want.umults.Length());
    ASSERT_EQ(got.vmults.Length(), want.vmults.Length());
    for (int k = 1; k <= want.umults.Length(); ++k) {
      EXPECT_EQ(got.umults(k), want.umults(k)) << "u knot " << k;
      EXPECT_EQ(got.uknots(k), want.uknots(k));
      if (k > 1 && k < want.umults.Length()) outcomes.insert(want.umults(k));
    }
    for (int k = 1; k <= want.vmults.Length(); ++k) {
      EXPECT_EQ(got.vmults(k), want.vmults(k)) << "v knot " << k;
      EXPECT_EQ(got.vknots(k), want.vknots(k));
      if (k > 1 && k < want.vmults.Length()) outcomes.insert(want.vmults(k));
    }
    ASSERT_EQ(got.poles.ColLength(), want.poles.ColLength());
    ASSERT_EQ(got.poles.RowLength(), want.poles.RowLength());
    int differ = 0;
    for (int i = 1; i <= want.poles.ColLength(); ++i)
      for (int j = 1; j <= want.poles.RowLength(); ++j) differ += same_bits(got.poles(i, j), want.poles(i, j)) ? 0 : 1;
    EXPECT_EQ(differ, 0) << "poles that differ from the whole surface's";
  }
  // The table lowers inner knots to 1 and to 2 and keeps some at 3.
  EXPECT_EQ(outcomes, (std::set<int>{1, 2, 3}));
}

}  // namespace
}  // namespace korvel::testing
