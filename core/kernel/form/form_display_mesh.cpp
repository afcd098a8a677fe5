// Form bodies meshed from their Bezier spans. Each face is one grid of bicubic spans; a span is
// cut into a grid of cells fine enough for the deflection (a bound from the control net's second
// differences), the counts along a span shared by two faces agree, and the points on a border span are
// computed once per edge, so the faces meet without gaps and the edge polylines run through their points.
#include "kernel/form/form_display_mesh.h"

#include <gp_Vec.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
#include <utility>

#include "kernel/base/large_buffer.h"
#include "kernel/base/tolerances.h"
#include "kernel/base/union_find.h"
#include "kernel/runtime/parallel_blocks.h"
#include "kernel/runtime/time_limit.h"

namespace korvel::kernel {
namespace {

using namespace form_grid;

// A span cut finer than this per direction stands for poles gone astray; such a body is meshed the usual way.
constexpr int kMostCellsPerSpan = 1024;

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

}  // namespace

std::shared_ptr<const DeflectedMesh> form_display_mesh(std::unique_ptr<const GridStore> store, std::vector<Grid> grids,
                                                       std::vector<Edge> edges, FormThreads threads) {
  return std::make_shared<FormMesh>(std::move(store), std::move(grids), std::move(edges), threads);
}

}  // namespace korvel::kernel
