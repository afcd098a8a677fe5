// Form bodies for the tests: a cage built into a body the test owns, the shape behind a handle, and the
// measures of a cage's patches computed without the kernel layer.
#pragma once

#include <gtest/gtest.h>
#include <TopoDS_Shape.hxx>
#include <gp_XYZ.hxx>

#include <array>
#include <cmath>
#include <utility>

#include "cages.h"
#include "form/build_form.h"
#include "form/form_cage.h"
#include "kernel/naming/registry.h"
#include "occt/shape_handle.h"

namespace korvel::testing {

inline ShapeHandle body_of(const Cage& c) {
  auto body = build_form(c.verts, c.faces, c.creases);
  EXPECT_TRUE(body) << body.error();
  return body ? std::move(*body) : ShapeHandle();
}

inline TopoDS_Shape shape_of(const ShapeHandle& h) {
  TopoDS_Shape s;
  EXPECT_TRUE(kernel::registry_get(h.raw(), s));
  return s;
}

// Calls f(position, normal (du x dv), weight) at eight by eight Gauss-Legendre points of every patch.
template <class F>
void for_each_gauss_point(const FormPatches& form, F&& f) {
  static const double x[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                              0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
  static const double w[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                              0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
  auto bern = [](double t, double b[4], double d[4]) {
    const double s = 1 - t;
    b[0] = s * s * s, b[1] = 3 * s * s * t, b[2] = 3 * s * t * t, b[3] = t * t * t;
    d[0] = -3 * s * s, d[1] = 3 * s * s - 6 * s * t, d[2] = 6 * s * t - 3 * t * t, d[3] = 3 * t * t;
  };
  for (const auto& p : form.patches)
    for (int a = 0; a < 8; ++a)
      for (int c = 0; c < 8; ++c) {
        double bu[4], du[4], bv[4], dv[4];
        bern((x[a] + 1) / 2, bu, du);
        bern((x[c] + 1) / 2, bv, dv);
        std::array<double, 3> pos{0, 0, 0}, su{0, 0, 0}, sv{0, 0, 0};
        for (std::size_t i = 0; i < 4; ++i)
          for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t k = 0; k < 3; ++k) {
              const double q = p[4 * i + j][k];
              pos[k] += bu[i] * bv[j] * q, su[k] += du[i] * bv[j] * q, sv[k] += bu[i] * dv[j] * q;
            }
        const std::array<double, 3> n = {su[1] * sv[2] - su[2] * sv[1], su[2] * sv[0] - su[0] * sv[2],
                                         su[0] * sv[1] - su[1] * sv[0]};
        f(pos, n, w[a] * w[c] / 4);
      }
}

// Volume, area and centre of a closed body's patches by the divergence theorem (the centre from the flux of
// x^2 / 2 along x and so on).
inline std::array<double, 5> patch_measures(const FormPatches& form) {
  double volume = 0, area = 0, moment[3] = {0, 0, 0};
  for_each_gauss_point(form, [&](const std::array<double, 3>& pos, const std::array<double, 3>& n, double w) {
    volume += w * (pos[0] * n[0] + pos[1] * n[1] + pos[2] * n[2]) / 3;
    area += w * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (std::size_t k = 0; k < 3; ++k) moment[k] += w * pos[k] * pos[k] / 2 * n[k];
  });
  return {volume, area, moment[0] / volume, moment[1] / volume, moment[2] / volume};
}

// Volume, area and centre of the cones from `apex` over the patches, which an open sheet is measured by.
inline std::array<double, 5> patch_cones(const FormPatches& form, const gp_XYZ& apex) {
  double volume = 0, area = 0, moment[3] = {0, 0, 0};
  for_each_gauss_point(form, [&](const std::array<double, 3>& pos, const std::array<double, 3>& n, double w) {
    const double r[3] = {pos[0] - apex.X(), pos[1] - apex.Y(), pos[2] - apex.Z()};
    const double cone = w * (r[0] * n[0] + r[1] * n[1] + r[2] * n[2]) / 3;
    volume += cone;
    area += w * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) moment[k] += (apex.Coord(k + 1) + 0.75 * r[k]) * cone;
  });
  return {volume, area, moment[0] / volume, moment[1] / volume, moment[2] / volume};
}

}  // namespace korvel::testing
