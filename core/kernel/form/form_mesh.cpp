// Form bodies meshed and measured from their Bezier spans. Each face is one grid of bicubic spans; a span is
// cut into a grid of cells fine enough for the deflection (a bound from the control net's second
// differences), the counts along a span shared by two faces agree, and the points on a border span are
// computed once per edge, so the faces meet without gaps and the edge polylines run through their points.
#include "kernel/form/form_mesh.h"

#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
#include <unordered_map>
#include <utility>

#include "kernel/base/large_buffer.h"
#include "kernel/base/tolerances.h"
#include "kernel/base/union_find.h"
#include "kernel/runtime/parallel_blocks.h"
#include "kernel/runtime/time_limit.h"

namespace korvel::kernel {
namespace {

// A span cut finer than this per direction stands for poles gone astray; such a body is meshed the usual way.
constexpr int kMostCellsPerSpan = 1024;

using Span = std::array<gp_XYZ, 16>;  // P(i, j) at 4i + j, i along u

struct Basis {
  double b[4], d[4];
};

Basis basis(double t) {
  const double s = 1 - t;
  return {{s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t},
          {-3 * s * s, 3 * s * s - 6 * s * t, 6 * s * t - 3 * t * t, 3 * t * t}};
}

struct Point {
  gp_XYZ p, du, dv;
};

Point evaluate(const Span& P, const Basis& bu, const Basis& bv) {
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

gp_XYZ curve_point(const std::array<gp_XYZ, 4>& q, double t) {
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

// How finely a span is cut. Flat triangles on the surface stay within `linear` of it, and its normals turn by
// at most `angular` over a cell. The error of a flat triangle against the surface is bounded through the second
// differences of the poles (linear interpolation of a bicubic is off by at most
// (1/8)(h^2 |Suu| + 2 h k |Suv| + k^2 |Svv|), each derivative at most 6, 9 or 6 times the largest difference), but
// only what takes the triangle off the surface counts in full. The poles are read against the plane of the span's
// diagonals: a net that zigzags within that plane (the span of an irregular cage, its parameter running unevenly)
// moves a triangle's points along the surface, not away from it, so a difference's part within the plane counts
// only times the steepest slope of the net against the plane (no tangent plane of the surface is steeper). A net
// steeper than 60° against the plane, or with no plane, counts whole, as before. Likewise the normals turn with
// the net's slope against the plane, not with its turns within it. Where a side of the span bounds its face the
// side's curve is also drawn as an edge line and outlines the face, so its own chords are held to `linear` and its
// own turning to `angular`, measured across its chord in the same way.
constexpr double kSteepestSlope = 1.7320508075688772;  // tan 60°

double turn_between(const gp_XYZ& a, const gp_XYZ& b) {
  const double la = a.Modulus(), lb = b.Modulus();
  if (la < 1e-300 || lb < 1e-300) return 0.0;
  return std::atan2(a.Crossed(b).Modulus(), a.Dot(b));
}

int cells_needed(double second, double linear, double turn, double angular) {
  const double by_distance = std::ceil(std::sqrt(second / linear));
  const double by_angle = angular > 0 ? std::ceil(turn / angular) : 1;
  const double n = std::max({1.0, by_distance, by_angle});
  return n > kMostCellsPerSpan || !std::isfinite(n) ? kMostCellsPerSpan + 1 : static_cast<int>(n);
}

// Cells along a side's cubic (poles q) for its chords and its turning.
int side_cells(const std::array<gp_XYZ, 4>& q, double linear, double angular) {
  double turn = 0;
  for (int k = 0; k < 2; ++k) turn += turn_between(q[k + 1] - q[k], q[k + 2] - q[k + 1]);
  const gp_XYZ chord = q[3] - q[0];
  const double length = chord.Modulus();
  double across = 0, along = 0, slope = 0;
  bool whole = length < 1e-300;
  const gp_XYZ c = whole ? gp_XYZ(0, 0, 0) : chord / length;
  for (int k = 0; k < 3 && !whole; ++k) {
    const gp_XYZ e = q[k + 1] - q[k];
    const double on = e.Dot(c), off = (e - c * on).Modulus();
    if (on <= 0 || off > kSteepestSlope * on) whole = true;
    slope = std::max(slope, on > 0 ? off / on : 0.0);
  }
  double full = 0;
  for (int k = 0; k < 2; ++k) {
    const gp_XYZ d = q[k + 2] - 2 * q[k + 1] + q[k];
    const double on = std::abs(d.Dot(c));
    full = std::max(full, d.Modulus());
    across = std::max(across, (d - c * d.Dot(c)).Modulus());
    along = std::max(along, on);
  }
  const double second = whole ? full : across + slope * along;
  // (1/8) h^2 |C''| <= linear, with |C''| <= 6 second.
  return cells_needed(6 * second / 8, linear, turn, angular);
}

// `sides`: which of the span's sides bound its face, as u = 0, u = 1, v = 0, v = 1.
std::array<int, 2> cells_for(const Span& P, double linear, double angular, std::array<bool, 4> sides) {
  auto at = [&](int i, int j) -> const gp_XYZ& { return P[static_cast<std::size_t>(4 * i + j)]; };
  const gp_XYZ d1 = at(3, 3) - at(0, 0), d2 = at(0, 3) - at(3, 0);
  gp_XYZ n = d1.Crossed(d2);
  const double nl = n.Modulus();
  bool whole = !(nl > 1e-9 * d1.Modulus() * d2.Modulus()) || !std::isfinite(nl);
  if (!whole) n /= nl;
  // The net's steepest slope against the plane, and each edge's elevation above it.
  double slope = 0;
  auto elevation = [&](const gp_XYZ& e) {
    const double up = e.Dot(n), flat = (e - n * up).Modulus();
    if (std::abs(up) > kSteepestSlope * flat) whole = true;
    slope = std::max(slope, flat > 0 ? std::abs(up) / flat : 0.0);
    return std::atan2(up, flat);
  };
  double turn_u = 0, turn_v = 0, tilt_u = 0, tilt_v = 0;
  for (int j = 0; j < 4; ++j) {
    double along_u = 0, along_v = 0, rise_u = 0, rise_v = 0;
    for (int i = 0; i < 2; ++i) {
      const gp_XYZ a = at(i + 1, j) - at(i, j), b = at(i + 2, j) - at(i + 1, j);
      const gp_XYZ c = at(j, i + 1) - at(j, i), d = at(j, i + 2) - at(j, i + 1);
      along_u += turn_between(a, b);
      along_v += turn_between(c, d);
      if (!whole) {
        rise_u += std::abs(elevation(b) - elevation(a));
        rise_v += std::abs(elevation(d) - elevation(c));
      }
    }
    turn_u = std::max(turn_u, along_u);
    turn_v = std::max(turn_v, along_v);
    tilt_u = std::max(tilt_u, rise_u);
    tilt_v = std::max(tilt_v, rise_v);
  }
  // A difference's size off the surface: its part across the plane, and its part within times the slope.
  auto off = [&](const gp_XYZ& d) {
    if (whole) return d.Modulus();
    const double up = d.Dot(n);
    return std::abs(up) + slope * (d - n * up).Modulus();
  };
  double uu = 0, vv = 0, uv = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 2; ++i) {
      uu = std::max(uu, off(at(i + 2, j) - 2 * at(i + 1, j) + at(i, j)));
      vv = std::max(vv, off(at(j, i + 2) - 2 * at(j, i + 1) + at(j, i)));
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) uv = std::max(uv, off(at(i + 1, j + 1) - at(i + 1, j) - at(i, j + 1) + at(i, j)));
  const double m_uu = 6 * uu, m_vv = 6 * vv, m_uv = 9 * uv;
  std::array<int, 2> n_cells = {cells_needed((m_uu + m_uv) / 4, linear, whole ? turn_u : tilt_u, angular),
                                cells_needed((m_vv + m_uv) / 4, linear, whole ? turn_v : tilt_v, angular)};
  auto side = [&](bool along_u, int k) {
    std::array<gp_XYZ, 4> q;
    for (int t = 0; t < 4; ++t) q[static_cast<std::size_t>(t)] = along_u ? at(t, k) : at(k, t);
    return side_cells(q, linear, angular);
  };
  if (sides[0]) n_cells[1] = std::max(n_cells[1], side(false, 0));
  if (sides[1]) n_cells[1] = std::max(n_cells[1], side(false, 3));
  if (sides[2]) n_cells[0] = std::max(n_cells[0], side(true, 0));
  if (sides[3]) n_cells[0] = std::max(n_cells[0], side(true, 3));
  return n_cells;
}

std::array<float, 3> f3(const gp_XYZ& p) {
  return {static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())};
}

class FormMesh final : public DeflectedMesh {
 public:
  FormMesh(std::unique_ptr<const GridStore> store, std::vector<Grid> grids, std::vector<Edge> edges,
           FormThreads threads)
      : store_(std::move(store)), grids_(std::move(grids)), edges_(std::move(edges)), threads_(threads) {}

  std::shared_ptr<const DisplayMesh> at(double linear, double angular) const override {
    if (!(linear > 0) || !std::isfinite(linear) || !std::isfinite(angular)) return nullptr;
    std::lock_guard lock(mutex_);
    for (const Kept& k : kept_)
      if (k.linear == linear && k.angular == angular) return k.mesh;
    std::shared_ptr<const DisplayMesh> mesh = build(linear, angular);
    if (!mesh) return nullptr;
    // A part shows at one deflection at a time; the previous one stays for a rebuild that returns to it.
    if (kept_.size() == 2) kept_.erase(kept_.begin());
    kept_.push_back({linear, angular, mesh});
    return mesh;
  }

  const std::vector<Grid>& grids() const { return grids_; }

 private:
  struct Kept {
    double linear, angular;
    std::shared_ptr<const DisplayMesh> mesh;
  };

  std::shared_ptr<const DisplayMesh> build(double linear, double angular) const;

  std::unique_ptr<const GridStore> store_;  // what the grids point into
  std::vector<Grid> grids_;
  std::vector<Edge> edges_;
  FormThreads threads_;
  mutable std::mutex mutex_;
  mutable std::vector<Kept> kept_;
};

std::shared_ptr<const DisplayMesh> FormMesh::build(double linear, double angular) const {
  const std::size_t ng = grids_.size();
  // Cell counts: one per column of spans (along u) and one per row (along v) of every grid; a border span
  // shared by two faces ties the column or row on either side to one count.
  std::vector<int> column_base(ng), row_base(ng);
  int classes = 0;
  for (std::size_t g = 0; g < ng; ++g) {
    column_base[g] = classes;
    classes += grids_[g].u;
    row_base[g] = classes;
    classes += grids_[g].v;
  }
  std::vector<int> need(static_cast<std::size_t>(classes), 1), parent(static_cast<std::size_t>(classes));
  std::iota(parent.begin(), parent.end(), 0);
  for (std::size_t g = 0; g < ng; ++g) {
    if (g % 1024 == 1023 && operation_overran()) return nullptr;
    const Grid& grid = grids_[g];
    for (int i = 0; i < grid.u; ++i)
      for (int j = 0; j < grid.v; ++j) {
        const std::array<int, 2> n =
            cells_for(grid.span(i, j), linear, angular, {i == 0, i == grid.u - 1, j == 0, j == grid.v - 1});
        if (n[0] > kMostCellsPerSpan || n[1] > kMostCellsPerSpan) return nullptr;
        int& cu = need[static_cast<std::size_t>(column_base[g] + i)];
        int& cv = need[static_cast<std::size_t>(row_base[g] + j)];
        cu = std::max(cu, n[0]);
        cv = std::max(cv, n[1]);
      }
  }
  auto class_of = [&](const Use& use) {
    return use.side == kU0 || use.side == kU1 ? row_base[static_cast<std::size_t>(use.grid)] + use.span
                                              : column_base[static_cast<std::size_t>(use.grid)] + use.span;
  };
  for (const Edge& e : edges_)
    if (e.uses == 2)
      parent[static_cast<std::size_t>(root_of(parent, class_of(e.use[0])))] = root_of(parent, class_of(e.use[1]));
  std::vector<int> count(static_cast<std::size_t>(classes), 1);
  for (int c = 0; c < classes; ++c) {
    int& n = count[static_cast<std::size_t>(root_of(parent, c))];
    n = std::max(n, need[static_cast<std::size_t>(c)]);
  }
  auto cells = [&](int c) { return count[static_cast<std::size_t>(root_of(parent, c))]; };

  // The points on every edge, in the edge's own direction, from the first face's border poles, all edges' in
  // one list.
  std::vector<std::size_t> edge_first(edges_.size() + 1, 0);
  for (std::size_t e = 0; e < edges_.size(); ++e)
    edge_first[e + 1] = edge_first[e] + static_cast<std::size_t>(cells(class_of(edges_[e].use[0])) + 1);
  std::vector<gp_XYZ> edge_store(edge_first.back());
  for_each_index(edges_.size(), threads_ == FormThreads::one, [&](std::size_t e) {
    const Use& use = edges_[e].use[0];
    const Grid& grid = grids_[static_cast<std::size_t>(use.grid)];
    const std::array<gp_XYZ, 4> q = grid.border_poles(use.side, use.span);
    gp_XYZ* points = edge_store.data() + edge_first[e];
    const int n = static_cast<int>(edge_first[e + 1] - edge_first[e]) - 1;
    for (int k = 0; k <= n; ++k) points[use.along ? k : n - k] = curve_point(q, double(k) / n);
  });
  auto edge_points = [&](std::size_t e) {
    return std::span<const gp_XYZ>(edge_store.data() + edge_first[e], edge_first[e + 1] - edge_first[e]);
  };

  auto mesh = std::make_shared<DisplayMesh>();
  // Per grid: cell offsets of its columns and rows (u + 1 and v + 1 of them, from column_base[g] + g and
  // row_base[g] + g in one list), its first vertex and its first triangle.
  std::vector<int> offsets(static_cast<std::size_t>(classes) + 2 * ng);
  auto offsets_u = [&](std::size_t g) {
    return std::span<int>(offsets.data() + column_base[g] + 2 * g, static_cast<std::size_t>(grids_[g].u + 1));
  };
  auto offsets_v = [&](std::size_t g) {
    return std::span<int>(offsets.data() + row_base[g] + 2 * g + 1, static_cast<std::size_t>(grids_[g].v + 1));
  };
  std::vector<std::size_t> first_triangle(ng + 1, 0);
  mesh->first_vertex.resize(ng);
  std::size_t vertices = 0;
  for (std::size_t g = 0; g < ng; ++g) {
    const Grid& grid = grids_[g];
    const std::span<int> ou = offsets_u(g), ov = offsets_v(g);
    ou[0] = ov[0] = 0;
    for (int i = 0; i < grid.u; ++i)
      ou[static_cast<std::size_t>(i + 1)] = ou[static_cast<std::size_t>(i)] + cells(column_base[g] + i);
    for (int j = 0; j < grid.v; ++j)
      ov[static_cast<std::size_t>(j + 1)] = ov[static_cast<std::size_t>(j)] + cells(row_base[g] + j);
    const std::size_t nu = static_cast<std::size_t>(ou.back()), nv = static_cast<std::size_t>(ov.back());
    mesh->first_vertex[g] = static_cast<int>(vertices);
    vertices += (nu + 1) * (nv + 1);
    first_triangle[g + 1] = first_triangle[g] + 2 * nu * nv;
  }
  const std::size_t triangles = first_triangle.back();
  reserve_large(mesh->positions, 3 * vertices);
  reserve_large(mesh->normals, 3 * vertices);
  reserve_large(mesh->indices, 3 * triangles);
  reserve_large(mesh->tri_face, triangles);
  mesh->positions.resize(3 * vertices);
  mesh->normals.resize(3 * vertices);
  mesh->indices.resize(3 * triangles);
  mesh->tri_face.resize(triangles);
  mesh->faces.resize(ng);

  // Each grid is meshed whole by one thread, into its own vertices and triangles.
  for_each_block(ng, threads_ == FormThreads::one, [&](std::size_t from, std::size_t to) {
    std::vector<std::pair<int, double>> lu, lv;
    std::vector<Basis> bu, bv;
    std::vector<gp_XYZ> points, normals;
    // Each grid line's span and local parameter; a line on a span border takes the span before it.
    auto lines = [](std::span<const int> offsets, std::vector<std::pair<int, double>>& out) {
      out.clear();
      const int spans = static_cast<int>(offsets.size()) - 1;
      for (int s = 0; s < spans; ++s) {
        const int n = offsets[static_cast<std::size_t>(s + 1)] - offsets[static_cast<std::size_t>(s)];
        for (int k = s == 0 ? 0 : 1; k <= n; ++k) out.emplace_back(s, k == n ? 1.0 : double(k) / n);
      }
    };
    for (std::size_t g = from; g < to; ++g) {
      const Grid& grid = grids_[g];
      const std::span<const int> ou = offsets_u(g), ov = offsets_v(g);
      const int nu = ou.back(), nv = ov.back();
      const auto base = static_cast<std::uint32_t>(mesh->first_vertex[g]);
      lines(ou, lu);
      lines(ov, lv);
      bu.resize(lu.size());
      bv.resize(lv.size());
      for (std::size_t a = 0; a < lu.size(); ++a) bu[a] = basis(lu[a].second);
      for (std::size_t b = 0; b < lv.size(); ++b) bv[b] = basis(lv[b].second);
      points.resize(lu.size() * lv.size());
      normals.resize(points.size());
      Span span = grid.span(0, 0);
      int span_i = 0, span_j = 0;
      for (std::size_t a = 0; a < lu.size(); ++a)
        for (std::size_t b = 0; b < lv.size(); ++b) {
          if (lu[a].first != span_i || lv[b].first != span_j) {
            span_i = lu[a].first, span_j = lv[b].first;
            span = grid.span(span_i, span_j);
          }
          const Point p = evaluate(span, bu[a], bv[b]);
          points[a * lv.size() + b] = p.p;
          gp_XYZ n = p.du.Crossed(p.dv);
          if (grid.reversed) n.Reverse();
          if (n.Modulus() > 1e-12) n.Normalize();
          normals[a * lv.size() + b] = n;
        }
      // The border takes its edges' points, so neighbouring faces share them to the bit.
      for (Side side : {kU0, kU1, kV0, kV1}) {
        const bool on_u = side == kU0 || side == kU1;
        const int spans = on_u ? grid.v : grid.u;
        for (int k = 0; k < spans; ++k) {
          const auto e = static_cast<std::size_t>(grid.border[static_cast<std::size_t>(grid.slot(side, k))]);
          const Edge& edge = edges_[e];
          const Use& use = edge.use[0].grid == static_cast<int>(g) && edge.use[0].side == side && edge.use[0].span == k
                               ? edge.use[0]
                               : edge.use[1];
          const std::span<const gp_XYZ> along = edge_points(e);
          const int n = static_cast<int>(along.size()) - 1;
          const int at = (on_u ? ov : ou)[static_cast<std::size_t>(k)];
          for (int t = 0; t <= n; ++t) {
            const std::size_t a = side == kU0   ? 0
                                  : side == kU1 ? static_cast<std::size_t>(nu)
                                                : static_cast<std::size_t>(at + t);
            const std::size_t b = side == kV0   ? 0
                                  : side == kV1 ? static_cast<std::size_t>(nv)
                                                : static_cast<std::size_t>(at + t);
            points[a * lv.size() + b] = along[static_cast<std::size_t>(use.along ? t : n - t)];
          }
        }
      }
      gp_XYZ sum(0, 0, 0);
      float* position = mesh->positions.data() + 3 * static_cast<std::size_t>(base);
      float* normal = mesh->normals.data() + 3 * static_cast<std::size_t>(base);
      for (std::size_t k = 0; k < points.size(); ++k) {
        sum += points[k];
        for (float c : f3(points[k])) *position++ = c;
        for (float c : f3(normals[k])) *normal++ = c;
      }
      const auto row = static_cast<std::uint32_t>(lv.size());
      std::uint32_t* index = mesh->indices.data() + 3 * first_triangle[g];
      for (std::uint32_t a = 0; a + 1 < lu.size(); ++a)
        for (std::uint32_t b = 0; b + 1 < row; ++b) {
          const std::uint32_t q = base + a * row + b;
          std::array<std::uint32_t, 6> t = {q, q + row, q + row + 1, q, q + row + 1, q + 1};
          if (grid.reversed) std::swap(t[1], t[2]), std::swap(t[4], t[5]);
          index = std::copy(t.begin(), t.end(), index);
        }
      std::fill(mesh->tri_face.begin() + static_cast<std::ptrdiff_t>(first_triangle[g]),
                mesh->tri_face.begin() + static_cast<std::ptrdiff_t>(first_triangle[g + 1]),
                static_cast<std::uint32_t>(g));
      mesh->faces[g].centre = f3(sum / static_cast<double>(points.size()));
    }
  });
  if (operation_overran()) return nullptr;

  // Edges in the body's order: a smooth seam shares its normals and draws no line.
  auto vertex_of = [&](const Use& use, int t) {
    const std::size_t g = static_cast<std::size_t>(use.grid);
    const std::span<const int> ou = offsets_u(g), ov = offsets_v(g);
    const std::size_t row = static_cast<std::size_t>(ov.back() + 1);
    const bool on_u = use.side == kU0 || use.side == kU1;
    const int from = (on_u ? ov : ou)[static_cast<std::size_t>(use.span)];
    const std::size_t a = use.side == kU0   ? 0
                          : use.side == kU1 ? static_cast<std::size_t>(ou.back())
                                            : static_cast<std::size_t>(from + t);
    const std::size_t b = use.side == kV0   ? 0
                          : use.side == kV1 ? static_cast<std::size_t>(ov.back())
                                            : static_cast<std::size_t>(from + t);
    return static_cast<std::size_t>(mesh->first_vertex[g]) + a * row + b;
  };
  mesh->edges.reserve(edges_.size());
  for (std::size_t e = 0; e < edges_.size(); ++e) {
    const Edge& edge = edges_[e];
    const std::span<const gp_XYZ> along = edge_points(e);
    const int n = static_cast<int>(along.size()) - 1;
    if (edge.smooth) {
      for (int t = 0; t <= n; ++t) {
        const std::size_t va = vertex_of(edge.use[0], edge.use[0].along ? t : n - t);
        const std::size_t vb = vertex_of(edge.use[1], edge.use[1].along ? t : n - t);
        gp_Vec s(mesh->normals[3 * va] + mesh->normals[3 * vb], mesh->normals[3 * va + 1] + mesh->normals[3 * vb + 1],
                 mesh->normals[3 * va + 2] + mesh->normals[3 * vb + 2]);
        if (s.Magnitude() < tolerance::kDegenerateLength) continue;
        s.Normalize();
        for (int c = 0; c < 3; ++c)
          mesh->normals[3 * va + c] = mesh->normals[3 * vb + c] = static_cast<float>(s.Coord(c + 1));
      }
      mesh->edges.emplace_back();
      continue;
    }
    std::vector<float> line;
    line.reserve(3 * along.size());
    for (const gp_XYZ& p : along)
      for (float c : f3(p)) line.push_back(c);
    mesh->edges.push_back(std::move(line));
  }
  return mesh;
}

// Whether the two faces of an edge meet as a smooth seam: neither marks the span sharp (a span both mark
// smooth is one the cage joins without a crease) and their normals agree within the seam angle at its middle.
bool smooth_seam(const std::vector<Grid>& grids, const Edge& edge) {
  if (edge.uses != 2) return false;
  int flag[2];
  for (int k = 0; k < 2; ++k) {
    const Use& use = edge.use[k];
    const Grid& grid = grids[static_cast<std::size_t>(use.grid)];
    flag[k] = grid.flags[static_cast<std::size_t>(grid.slot(use.side, use.span))] != 0;
  }
  if (flag[0] || flag[1]) return false;
  gp_Vec n[2];
  for (int k = 0; k < 2; ++k) {
    const Use& use = edge.use[k];
    const Grid& grid = grids[static_cast<std::size_t>(use.grid)];
    const auto [span, local] = grid.on_border(use.side, use.span, 0.5);
    n[k] = gp_Vec(grid.normal(grid.span(span[0], span[1]), local[0], local[1]));
  }
  if (n[0].Magnitude() < 1e-12 || n[1].Magnitude() < 1e-12) return false;
  return n[0].Angle(n[1]) <= tolerance::kSmoothSeamAngle;
}

// Which border span of a grid an edge runs along, from its parameter curve's ends; false when it runs along
// none whole.
bool border_use(const Grid& grid, const gp_Pnt2d& from, const gp_Pnt2d& to, Use& use) {
  constexpr double eps = 1e-7;
  auto is = [](double x, double y) { return std::abs(x - y) < eps; };
  double a = 0, b = 0;
  if (is(from.X(), 0) && is(to.X(), 0)) {
    use.side = kU0, a = from.Y(), b = to.Y();
  } else if (is(from.X(), grid.u) && is(to.X(), grid.u)) {
    use.side = kU1, a = from.Y(), b = to.Y();
  } else if (is(from.Y(), 0) && is(to.Y(), 0)) {
    use.side = kV0, a = from.X(), b = to.X();
  } else if (is(from.Y(), grid.v) && is(to.Y(), grid.v)) {
    use.side = kV1, a = from.X(), b = to.X();
  } else {
    return false;
  }
  const double low = std::min(a, b);
  const int span = static_cast<int>(std::lround(low));
  const int spans = use.side == kU0 || use.side == kU1 ? grid.v : grid.u;
  if (!is(low, span) || !is(std::abs(b - a), 1) || span < 0 || span >= spans) return false;
  use.span = span;
  use.along = b > a;
  return true;
}

// Six-point Gauss-Legendre rule on [0, 1]: exact for the polynomials of degree 11 the volume and moments are.
constexpr double kGaussX[6] = {0.033765242898423975, 0.16939530676686776, 0.38069040695840156,
                               0.61930959304159844,  0.83060469323313224, 0.96623475710157603};
constexpr double kGaussW[6] = {0.085662246189585173, 0.18038078652406930, 0.23395696728634552,
                               0.23395696728634552,  0.18038078652406930, 0.085662246189585173};

// Volume, area and centre: those of the cones from `apex` over the faces. The terms at the quadrature points are
// made on the kernel's worker threads a batch at a time, each row of a grid's spans by one thread, and added on
// the caller's in the order of the points, so the sums are the same to the bit whatever the threads.
std::array<double, 5> measure(const std::vector<Grid>& grids, const gp_XYZ& apex, FormThreads threads) {
  Basis b[6];
  for (int k = 0; k < 6; ++k) b[k] = basis(kGaussX[k]);
  struct Term {
    double cone;
    gp_XYZ moment;
    double area;
  };
  // Every grid's rows of spans in order, with their first terms.
  std::vector<std::pair<std::size_t, int>> rows;
  std::vector<std::size_t> first{0};
  for (std::size_t g = 0; g < grids.size(); ++g)
    for (int i = 0; i < grids[g].u; ++i) {
      rows.emplace_back(g, i);
      first.push_back(first.back() + 36 * static_cast<std::size_t>(grids[g].v));
    }
  // A batch holds rows up to this many terms, so their room stays some ten megabytes and is used again.
  constexpr std::size_t kBatchTerms = std::size_t{1} << 18;
  std::vector<Term> terms;
  double volume = 0, area = 0;
  gp_XYZ moment(0, 0, 0);
  for (std::size_t from = 0, to = 0; from < rows.size(); from = to) {
    while (to < rows.size() && (to == from || first[to + 1] - first[from] <= kBatchTerms)) ++to;
    terms.resize(first[to] - first[from]);
    for_each_index(
        to - from, threads == FormThreads::one,
        [&](std::size_t k) {
          const auto [g, i] = rows[from + k];
          const Grid& grid = grids[g];
          const double sign = grid.reversed ? -1 : 1;
          Term* term = terms.data() + (first[from + k] - first[from]);
          for (int j = 0; j < grid.v; ++j) {
            const Span s = grid.span(i, j);
            for (int x = 0; x < 6; ++x)
              for (int y = 0; y < 6; ++y) {
                const Point p = evaluate(s, b[x], b[y]);
                const gp_XYZ n = p.du.Crossed(p.dv);
                const double w = kGaussW[x] * kGaussW[y];
                const gp_XYZ r = p.p - apex;
                const double cone = sign * w * r.Dot(n) / 3;
                *term++ = {cone, (apex + 0.75 * r) * cone, w * n.Modulus()};
              }
          }
        },
        16);
    for (const Term& t : terms) {
      volume += t.cone;
      moment += t.moment;
      area += t.area;
    }
  }
  const gp_XYZ centre = moment / volume;
  return {volume, area, centre.X(), centre.Y(), centre.Z()};
}

// The largest value of coordinate c over a span, to within `eps`: the poles bound the span, so a piece whose
// poles stay below the best point found adds nothing, and the others are halved until they do.
void span_max(const Span& s, int c, double eps, int depth, double& best) {
  double poles = -std::numeric_limits<double>::infinity();
  for (const gp_XYZ& p : s) poles = std::max(poles, p.Coord(c));
  for (int k : {0, 3, 12, 15}) best = std::max(best, s[static_cast<std::size_t>(k)].Coord(c));
  if (poles <= best + eps) return;
  if (depth == 0) {
    best = std::max(best, poles);  // an outer bound, never an inner one
    return;
  }
  // Halve in u and v by de Casteljau.
  auto halve = [](const gp_XYZ* q, std::array<gp_XYZ, 7>& out) {
    const gp_XYZ a = (q[0] + q[1]) / 2, b = (q[1] + q[2]) / 2, d = (q[2] + q[3]) / 2;
    const gp_XYZ ab = (a + b) / 2, bd = (b + d) / 2, m = (ab + bd) / 2;
    out = {q[0], a, ab, m, bd, d, q[3]};
  };
  std::array<std::array<gp_XYZ, 7>, 4> rows;  // per j, the u halves
  for (int j = 0; j < 4; ++j) {
    const gp_XYZ q[4] = {s[static_cast<std::size_t>(j)], s[static_cast<std::size_t>(4 + j)],
                         s[static_cast<std::size_t>(8 + j)], s[static_cast<std::size_t>(12 + j)]};
    halve(q, rows[static_cast<std::size_t>(j)]);
  }
  std::array<std::array<gp_XYZ, 7>, 7> all;  // [i][j]
  for (int i = 0; i < 7; ++i) {
    const gp_XYZ q[4] = {rows[0][static_cast<std::size_t>(i)], rows[1][static_cast<std::size_t>(i)],
                         rows[2][static_cast<std::size_t>(i)], rows[3][static_cast<std::size_t>(i)]};
    halve(q, all[static_cast<std::size_t>(i)]);
  }
  for (int hi = 0; hi < 2; ++hi)
    for (int hj = 0; hj < 2; ++hj) {
      Span part;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          part[static_cast<std::size_t>(4 * i + j)] =
              all[static_cast<std::size_t>(3 * hi + i)][static_cast<std::size_t>(3 * hj + j)];
      span_max(part, c, eps, depth - 1, best);
    }
}

std::array<double, 6> box_of(const std::vector<Grid>& grids) {
  const double inf = std::numeric_limits<double>::infinity();
  std::array<double, 6> box = {inf, inf, inf, -inf, -inf, -inf};
  double size2 = 0;
  {
    std::array<double, 6> poles = box;
    for (const Grid& g : grids)
      for (std::size_t k = 0; k < g.pole_count(); ++k)
        for (std::size_t c = 0; c < 3; ++c) {
          poles[c] = std::min(poles[c], g.poles[3 * k + c]);
          poles[c + 3] = std::max(poles[c + 3], g.poles[3 * k + c]);
        }
    for (int c = 0; c < 3; ++c)
      size2 += std::pow(poles[static_cast<std::size_t>(c + 3)] - poles[static_cast<std::size_t>(c)], 2);
  }
  const double eps = 1e-8 * std::max(1.0, std::sqrt(size2));
  // Span corners first, so most spans are dismissed by their poles alone.
  for (const Grid& g : grids)
    for (int a = 0; a <= 3 * g.u; a += 3)
      for (int b = 0; b <= 3 * g.v; b += 3)
        for (int c = 0; c < 3; ++c) {
          box[static_cast<std::size_t>(c)] = std::min(box[static_cast<std::size_t>(c)], g.pole(a, b).Coord(c + 1));
          box[static_cast<std::size_t>(c + 3)] =
              std::max(box[static_cast<std::size_t>(c + 3)], g.pole(a, b).Coord(c + 1));
        }
  for (const Grid& g : grids)
    for (int i = 0; i < g.u; ++i)
      for (int j = 0; j < g.v; ++j) {
        Span s = g.span(i, j);
        for (int c = 1; c <= 3; ++c) {
          span_max(s, c, eps, 40, box[static_cast<std::size_t>(c + 2)]);
          Span neg = s;
          for (gp_XYZ& p : neg) p.SetCoord(c, -p.Coord(c));
          double low = -box[static_cast<std::size_t>(c - 1)];
          span_max(neg, c, eps, 40, low);
          box[static_cast<std::size_t>(c - 1)] = -low;
        }
      }
  return box;
}

// The border span each face of an edge runs along, told by the ends of the edge's pcurve on it, the faces in the
// body's order; false when some edge does not run along whole border spans of one or two faces.
bool pcurve_uses(const TopoDS_Shape& body, const TopTools_IndexedMapOfShape& edge_map,
                 const TopTools_IndexedMapOfShape& face_map, std::vector<Grid>& grids, std::vector<Edge>& edges) {
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  for (int e = 1; e <= edge_map.Extent(); ++e) {
    const TopoDS_Edge& edge = TopoDS::Edge(edge_map(e));
    if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge) || !edge_faces.Contains(edge)) return false;
    Edge& out = edges[static_cast<std::size_t>(e - 1)];
    for (const TopoDS_Shape& f : edge_faces.FindFromKey(edge)) {
      if (out.uses == 2) return false;
      const TopoDS_Face& face = TopoDS::Face(f);
      const int index = face_map.FindIndex(face) - 1;
      if (index < 0 || (out.uses == 1 && out.use[0].grid == index)) return false;
      double first, last;
      const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
      if (curve.IsNull()) return false;
      Grid& grid = grids[static_cast<std::size_t>(index)];
      Use& use = out.use[out.uses++];
      use.grid = index;
      if (!border_use(grid, curve->Value(first), curve->Value(last), use)) return false;
      int& slot = grid.border[static_cast<std::size_t>(grid.slot(use.side, use.span))];
      if (slot >= 0) return false;
      slot = e - 1;
    }
    if (out.uses == 0) return false;
    out.smooth = smooth_seam(grids, out);
  }
  return true;
}

// Which span of its grid's border a face's wire runs along at a place in the wire: the joiner goes round each
// grid's rectangle anticlockwise, along v = 0, u = u, then v = v and u = 0 backwards.
std::pair<Side, int> wire_run(int u, int v, int at) {
  if (at < u) return {kV0, at};
  if (at < u + v) return {kU1, at - u};
  if (at < 2 * u + v) return {kV1, 2 * u + v - 1 - at};
  return {kU0, 2 * u + 2 * v - 1 - at};
}

// The same read from the edges that joining the grids made, checked against the body and numbered as the body
// lists its edges (in the order its faces' wires first meet them), without a table of the body's edges:
// each face's wire must hold the joiner's edges of its grid's border, in the joiner's order. `corners` gets the
// sum and count of the ends of the faces' edges, met as a walk of the body's vertices meets them.
bool joined_uses(const TopoDS_Shape& body, const FormJoinedEdges* joined, const std::vector<int>& face_of,
                 std::vector<Grid>& grids, std::vector<Edge>& edges, std::pair<gp_XYZ, int>& corners) {
  const std::size_t n = joined->edges.size();
  if (joined->uses.size() != n || joined->count.size() != n) return false;
  // Per grid (in the joiner's order) and border span, the joiner's edge on it.
  std::vector<std::size_t> first_slot(face_of.size() + 1, 0);
  for (std::size_t p = 0; p < face_of.size(); ++p)
    first_slot[p + 1] =
        first_slot[p] + static_cast<std::size_t>(grids[static_cast<std::size_t>(face_of[p])].border_spans());
  std::vector<int> edge_on(first_slot.back(), -1);
  for (std::size_t i = 0; i < n; ++i) {
    const int count = joined->count[i];
    if (count < 1 || count > 2) return false;
    for (int k = 0; k < count; ++k) {
      const FormSpanUse& run = joined->uses[i][static_cast<std::size_t>(k)];
      if (run.grid < 0 || static_cast<std::size_t>(run.grid) >= face_of.size() || run.side < 0 || run.side > 3)
        return false;
      const Grid& grid = grids[static_cast<std::size_t>(face_of[static_cast<std::size_t>(run.grid)])];
      const Side side = static_cast<Side>(run.side);
      if (run.span < 0 || run.span >= (side == kU0 || side == kU1 ? grid.v : grid.u)) return false;
      int& on =
          edge_on[first_slot[static_cast<std::size_t>(run.grid)] + static_cast<std::size_t>(grid.slot(side, run.span))];
      if (on >= 0) return false;
      on = static_cast<int>(i);
    }
  }
  std::vector<int> grid_of_face(grids.size(), -1);
  for (std::size_t p = 0; p < face_of.size(); ++p)
    grid_of_face[static_cast<std::size_t>(face_of[p])] = static_cast<int>(p);
  std::vector<int> number(n, -1);
  int numbered = 0;
  int face = 0;
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next(), ++face) {
    if (static_cast<std::size_t>(face) >= grids.size()) return false;
    const auto p = static_cast<std::size_t>(grid_of_face[static_cast<std::size_t>(face)]);
    const Grid& grid = grids[static_cast<std::size_t>(face)];
    int at = 0;
    for (TopoDS_Iterator wires(ex.Current()); wires.More(); wires.Next())
      for (TopoDS_Iterator it(wires.Value()); it.More(); it.Next(), ++at) {
        if (at >= grid.border_spans()) return false;
        const auto [side, span] = wire_run(grid.u, grid.v, at);
        const int i = edge_on[first_slot[p] + static_cast<std::size_t>(grid.slot(side, span))];
        if (i < 0 || it.Value().TShape() != joined->edges[static_cast<std::size_t>(i)].TShape()) return false;
        if (number[static_cast<std::size_t>(i)] < 0) number[static_cast<std::size_t>(i)] = numbered++;
        for (TopoDS_Iterator ends(it.Value()); ends.More(); ends.Next(), ++corners.second)
          corners.first += BRep_Tool::Pnt(TopoDS::Vertex(ends.Value())).XYZ();
      }
    if (at != grid.border_spans()) return false;
  }
  if (static_cast<std::size_t>(face) != grids.size() || static_cast<std::size_t>(numbered) != n) return false;
  edges.assign(n, Edge{});
  for (std::size_t i = 0; i < n; ++i) {
    const int e = number[i];
    Edge& out = edges[static_cast<std::size_t>(e)];
    for (int k = 0; k < joined->count[i]; ++k) {
      const FormSpanUse& run = joined->uses[i][static_cast<std::size_t>(k)];
      const int index = face_of[static_cast<std::size_t>(run.grid)];
      Grid& grid = grids[static_cast<std::size_t>(index)];
      Use& use = out.use[out.uses++];
      use.grid = index;
      use.side = static_cast<Side>(run.side);
      use.span = run.span;
      use.along = run.rising;
      grid.border[static_cast<std::size_t>(grid.slot(use.side, use.span))] = e;
    }
    if (out.uses == 2 && out.use[1].grid < out.use[0].grid) std::swap(out.use[0], out.use[1]);
    out.smooth = smooth_seam(grids, out);
  }
  return true;
}

}  // namespace

KnownMeshPtr form_known_mesh(const TopoDS_Shape& body, const std::vector<FormGridPatches>& patches,
                             const FormJoinedEdges* joined, FormThreads threads) {
  if (body.IsNull() || patches.empty()) return nullptr;
  std::unordered_map<const Geom_Surface*, std::size_t> grid_of;
  grid_of.reserve(patches.size());
  for (std::size_t g = 0; g < patches.size(); ++g) grid_of.emplace(patches[g].surface, g);

  // The grids' poles and flags copied into the store in the grids' order.
  auto store = std::make_unique<GridStore>();
  std::vector<std::size_t> pole_at(patches.size() + 1, 0), flag_at(patches.size() + 1, 0);
  for (std::size_t g = 0; g < patches.size(); ++g) {
    const FormGridPatches& p = patches[g];
    if (p.u < 1 || p.v < 1) return nullptr;
    pole_at[g + 1] = pole_at[g] + 3 * static_cast<std::size_t>((3 * p.u + 1) * (3 * p.v + 1));
    flag_at[g + 1] = flag_at[g] + static_cast<std::size_t>(2 * (p.u + p.v));
  }
  reserve_large(store->poles, pole_at.back());
  store->flags.reserve(flag_at.back());
  for (const FormGridPatches& p : patches) {
    store->poles.insert(store->poles.end(), p.poles, p.poles + 3 * (3 * p.u + 1) * (3 * p.v + 1));
    store->flags.insert(store->flags.end(), p.flags, p.flags + 2 * (p.u + p.v));
  }
  store->border.assign(flag_at.back(), -1);

  // The faces in the body's order, each with its grid's poles.
  std::vector<Grid> grids(patches.size());
  std::vector<int> face_of(patches.size(), -1);  // each grid's place among the body's faces
  std::size_t faces = 0;
  auto add_face = [&](const TopoDS_Face& face) {
    if (faces == patches.size()) return false;
    TopLoc_Location where;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, where);
    const auto it = grid_of.find(surface.get());
    if (it == grid_of.end() || face_of[it->second] >= 0 || !where.IsIdentity() || !BRep_Tool::NaturalRestriction(face))
      return false;
    face_of[it->second] = static_cast<int>(faces);
    const FormGridPatches& p = patches[it->second];
    double u0, u1, v0, v1;
    surface->Bounds(u0, u1, v0, v1);
    if (u0 != 0 || v0 != 0 || u1 != p.u || v1 != p.v) return false;
    Grid& g = grids[faces++];
    g.u = p.u, g.v = p.v;
    g.reversed = face.Orientation() == TopAbs_REVERSED;
    g.poles = store->poles.data() + pole_at[it->second];
    g.flags = store->flags.data() + flag_at[it->second];
    g.border = store->border.data() + flag_at[it->second];
    return true;
  };

  std::vector<Edge> edges;
  // The ends of the faces' edges, for a sheet's volume below.
  std::pair<gp_XYZ, int> corners{gp_XYZ(0, 0, 0), 0};
  if (joined != nullptr) {
    // The joiner made every face once, so the body's faces need no table to be told apart.
    for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next())
      if (!add_face(TopoDS::Face(ex.Current()))) return nullptr;
    if (faces != patches.size() || !joined_uses(body, joined, face_of, grids, edges, corners)) return nullptr;
  } else {
    TopTools_IndexedMapOfShape face_map, edge_map;
    TopExp::MapShapes(body, TopAbs_FACE, face_map);
    TopExp::MapShapes(body, TopAbs_EDGE, edge_map);
    if (static_cast<std::size_t>(face_map.Extent()) != patches.size()) return nullptr;
    for (int f = 1; f <= face_map.Extent(); ++f)
      if (!add_face(TopoDS::Face(face_map(f)))) return nullptr;
    edges.resize(static_cast<std::size_t>(edge_map.Extent()));
    if (!pcurve_uses(body, edge_map, face_map, grids, edges)) return nullptr;
    for (TopExp_Explorer ex(body, TopAbs_VERTEX); ex.More(); ex.Next(), ++corners.second)
      corners.first += BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ();
  }
  if (std::find(store->border.begin(), store->border.end(), -1) != store->border.end()) return nullptr;

  auto known = std::make_shared<KnownMesh>();
  known->box = box_of(grids);
  // A sheet's volume is that of the cones over it from the mean of its vertices, met as the faces' own
  // integration meets them (once per edge end), which it measures about; a solid's is the same from any point.
  bool solid = false;
  for (TopExp_Explorer ex(body, TopAbs_SOLID); ex.More() && !solid; ex.Next()) solid = true;
  gp_XYZ apex(0, 0, 0);
  if (solid) {
    for (int c = 0; c < 3; ++c)
      apex.SetCoord(c + 1, (known->box[static_cast<std::size_t>(c)] + known->box[static_cast<std::size_t>(c + 3)]) / 2);
  } else if (corners.second > 0) {
    apex = corners.first / corners.second;
  }
  known->mass = measure(grids, apex, threads);
  known->deflected = std::make_shared<FormMesh>(std::move(store), std::move(grids), std::move(edges), threads);
  return known;
}

}  // namespace korvel::kernel
