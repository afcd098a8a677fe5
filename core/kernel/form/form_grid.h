// A form body as its display mesh and measures see it: each face one grid of bicubic Bezier spans over its
// whole parameter rectangle, its poles and sharp flags in one store, and the body's edges as the border spans they
// run along.
#pragma once

#include <gp_XYZ.hxx>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace korvel::kernel::form_grid {

using Span = std::array<gp_XYZ, 16>;  // P(i, j) at 4i + j, i along u

struct Basis {
  double b[4], d[4];
};

inline Basis basis(double t) {
  const double s = 1 - t;
  return {{s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t},
          {-3 * s * s, 3 * s * s - 6 * s * t, 6 * s * t - 3 * t * t, 3 * t * t}};
}

struct Point {
  gp_XYZ p, du, dv;
};

inline Point evaluate(const Span& P, const Basis& bu, const Basis& bv) {
  Point out{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const gp_XYZ& q = P[static_cast<std::size_t>(4 * i + j)];
      out.p += q * (bu.b[i] * bv.b[j]);
      out.du += q * (bu.d[i] * bv.b[j]);
      out.dv += q * (bu.b[i] * bv.d[j]);
    }
  return out;
}

inline gp_XYZ curve_point(const std::array<gp_XYZ, 4>& q, double t) {
  const Basis b = basis(t);
  gp_XYZ p(0, 0, 0);
  for (int k = 0; k < 4; ++k) p += q[static_cast<std::size_t>(k)] * b.b[k];
  return p;
}

// Sides of a grid's rectangle in the order of its flags.
enum Side { kU0 = 0, kU1 = 1, kV0 = 2, kV1 = 3 };

// Every grid's poles, sharp flags and border edges, one grid after another: three allocations for the body,
// where a form of tens of thousands of grids would hold three small vectors for each.
struct GridStore {
  std::vector<double> poles;  // x, y, z
  std::vector<std::uint8_t> flags;
  std::vector<int> border;
};

struct Grid {
  int u = 0, v = 0;
  const double* poles = nullptr;        // (3u + 1)(3v + 1) poles in the store, x, y, z each, u index outer
  const std::uint8_t* flags = nullptr;  // 2u + 2v in the store
  int* border = nullptr;                // per boundary span, in the flags' order: the body's edge on it
  bool reversed = false;

  int border_spans() const { return 2 * (u + v); }
  std::size_t pole_count() const { return static_cast<std::size_t>((3 * u + 1) * (3 * v + 1)); }
  gp_XYZ pole(int a, int b) const {
    const double* p = poles + 3 * static_cast<std::size_t>(a * (3 * v + 1) + b);
    return {p[0], p[1], p[2]};
  }
  Span span(int i, int j) const {
    Span s;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) s[static_cast<std::size_t>(4 * a + b)] = pole(3 * i + a, 3 * j + b);
    return s;
  }
  int slot(Side side, int k) const {
    switch (side) {
      case kU0:
        return k;
      case kU1:
        return v + k;
      case kV0:
        return 2 * v + k;
      case kV1:
        return 2 * v + u + k;
    }
    return -1;
  }
  // The four poles of a boundary span in the face's parameter direction.
  std::array<gp_XYZ, 4> border_poles(Side side, int k) const {
    std::array<gp_XYZ, 4> q;
    for (int t = 0; t < 4; ++t) {
      const int along = 3 * k + t;
      q[static_cast<std::size_t>(t)] = side == kU0   ? pole(0, along)
                                       : side == kU1 ? pole(3 * u, along)
                                       : side == kV0 ? pole(along, 0)
                                                     : pole(along, 3 * v);
    }
    return q;
  }
  // The span and its local parameters at the border parameter t of a boundary span.
  std::pair<std::array<int, 2>, std::array<double, 2>> on_border(Side side, int k, double t) const {
    switch (side) {
      case kU0:
        return {{0, k}, {0, t}};
      case kU1:
        return {{u - 1, k}, {1, t}};
      case kV0:
        return {{k, 0}, {t, 0}};
      case kV1:
        return {{k, v - 1}, {t, 1}};
    }
    return {};
  }
  // Out of the body's material, as the face is oriented in it; not normalised.
  gp_XYZ normal(const Span& s, double su, double sv) const {
    const Point p = evaluate(s, basis(su), basis(sv));
    gp_XYZ n = p.du.Crossed(p.dv);
    return reversed ? n.Reversed() : n;
  }
};

// One face's run over an edge: which border span, and whether the face's parameter grows along the edge.
struct Use {
  int grid = 0;
  Side side = kU0;
  int span = 0;
  bool along = true;
};

struct Edge {
  int uses = 0;
  Use use[2];
  bool smooth = false;  // a smooth seam between two patch faces: no line, shared normals
};

}  // namespace korvel::kernel::form_grid
