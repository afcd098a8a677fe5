// A triangle mesh made into a solid from its own topology, in time linear in its size.
#include "kernel/stitch/mesh_shell.h"

#include <BRepLib.hxx>
#include <BRepLib_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <Geom_Plane.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "kernel/base/tolerances.h"
#include "kernel/base/union_find.h"
#include "kernel/runtime/time_limit.h"

namespace korvel::kernel {

namespace {

struct Cell {
  std::int64_t x, y, z;
  bool operator==(const Cell&) const = default;
};

struct CellHash {
  std::size_t operator()(const Cell& c) const {
    std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) {
  return a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
}

gp_Pnt point_of(const MeshCorners& m, std::uint32_t i) {
  return {m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]};
}

struct MeshEdge {
  std::uint32_t tri[2] = {0, 0};
  int uses = 0;
  int forward = 0;  // uses that run from the lower corner index to the higher
};

// How often the long loops look at the time limit: often enough to stop within milliseconds of it.
constexpr std::size_t kBreakEvery = 4096;

bool break_due(std::size_t i) { return i % kBreakEvery == 0 && operation_overran(); }

// The three corners of a triangle as a key that ignores their order, and whether (a, b, c) runs round the
// way its sorted corners do.
struct TriangleKey {
  std::uint32_t lo, mid, hi;
  bool operator==(const TriangleKey&) const = default;
};

struct TriangleKeyHash {
  std::size_t operator()(const TriangleKey& k) const {
    std::uint64_t h = k.lo * 0x9E3779B97F4A7C15ull;
    h ^= k.mid * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= k.hi * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

std::pair<TriangleKey, bool> triangle_key(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // Turning the triangle round until its smallest corner comes first keeps its winding.
  while (a > b || a > c) std::tie(a, b, c) = std::make_tuple(b, c, a);
  return {TriangleKey{a, std::min(b, c), std::max(b, c)}, b < c};
}

// Whether a side of triangle `tri` is shorter than `degenerate`, measured on the mesh's own coordinates.
bool has_short_side(const float* positions, const std::uint32_t* tri, double degenerate) {
  auto side = [&](std::uint32_t a, std::uint32_t b) {
    const double dx = double(positions[3 * a]) - positions[3 * b],
                 dy = double(positions[3 * a + 1]) - positions[3 * b + 1],
                 dz = double(positions[3 * a + 2]) - positions[3 * b + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  return side(tri[0], tri[1]) < degenerate || side(tri[1], tri[2]) < degenerate || side(tri[0], tri[2]) < degenerate;
}

// Walks the mesh's triangles with no side shorter than `degenerate`: each on the corners `corner` gives its
// vertices, kept when `keep` takes the three corners. False when the time limit broke the walk off.
template <class Corner, class Keep>
bool collect_triangles(MeshCorners& out, int ntris, const float* positions, const std::uint32_t* indices,
                       double degenerate, Corner&& corner, Keep&& keep) {
  out.triangles.reserve(3 * static_cast<std::size_t>(ntris));
  out.source.reserve(static_cast<std::size_t>(ntris));
  for (int t = 0; t < ntris; ++t) {
    if (break_due(static_cast<std::size_t>(t))) {
      out.broken = true;
      return false;
    }
    const std::uint32_t* tri = indices + 3 * static_cast<std::size_t>(t);
    if (has_short_side(positions, tri, degenerate)) continue;
    const std::uint32_t a = corner(tri[0]), b = corner(tri[1]), c = corner(tri[2]);
    if (!keep(a, b, c)) continue;
    out.triangles.insert(out.triangles.end(), {a, b, c});
    out.source.push_back(static_cast<std::uint32_t>(t));
  }
  return true;
}

}  // namespace

MeshCorners listed_corners(int nverts, const float* positions, int ntris, const std::uint32_t* indices,
                           double degenerate) {
  MeshCorners out;
  out.points.assign(positions, positions + 3 * static_cast<std::size_t>(nverts));
  out.corner_of.resize(static_cast<std::size_t>(nverts));
  std::iota(out.corner_of.begin(), out.corner_of.end(), 0u);
  collect_triangles(
      out, ntris, positions, indices, degenerate, [](std::uint32_t v) { return v; },
      [](std::uint32_t, std::uint32_t, std::uint32_t) { return true; });
  return out;
}

MeshCorners welded_corners(int nverts, const float* positions, int ntris, const std::uint32_t* indices,
                           double degenerate, double weld) {
  MeshCorners out;
  std::vector<std::uint32_t>& welded = out.corner_of;
  welded.assign(static_cast<std::size_t>(nverts), UINT32_MAX);
  std::unordered_map<Cell, std::vector<std::uint32_t>, CellHash> cells;
  cells.reserve(static_cast<std::size_t>(nverts));
  const double size = weld > 0 ? weld : 1.0;
  // A vertex is welded on its first use, so only the corners of kept triangles become corners.
  auto weld_vertex = [&](std::uint32_t i) {
    if (welded[i] != UINT32_MAX) return welded[i];
    const double p[3] = {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    // Coordinates past the model's reach still get a cell (a shared one), never an integer out of range.
    auto cell = [size](double v) { return static_cast<std::int64_t>(std::clamp(std::floor(v / size), -4e18, 4e18)); };
    const Cell c{cell(p[0]), cell(p[1]), cell(p[2])};
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          auto it = cells.find(Cell{c.x + dx, c.y + dy, c.z + dz});
          if (it == cells.end()) continue;
          for (std::uint32_t w : it->second) {
            const double ex = out.points[3 * w] - p[0], ey = out.points[3 * w + 1] - p[1],
                         ez = out.points[3 * w + 2] - p[2];
            if (ex * ex + ey * ey + ez * ez <= weld * weld) return welded[i] = w;
          }
        }
      }
    }
    const auto w = static_cast<std::uint32_t>(out.points.size() / 3);
    out.points.insert(out.points.end(), p, p + 3);
    cells[c].push_back(w);
    return welded[i] = w;
  };
  // Each triangle's corners as a set, with which way the first triangle that had them ran round and where
  // that one stands among the kept triangles.
  std::unordered_map<TriangleKey, std::pair<bool, std::uint32_t>, TriangleKeyHash> seen;
  seen.reserve(static_cast<std::size_t>(ntris));
  auto first_of_its_corners = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (a == b || b == c || a == c) return false;
    const auto [key, winding] = triangle_key(a, b, c);
    const auto kept = static_cast<std::uint32_t>(out.triangles.size() / 3);
    const auto [it, added] = seen.try_emplace(key, winding, kept);
    if (added) return true;
    ++out.repeated;
    if (it->second.first != winding) out.reversed_kept.push_back(it->second.second);
    return false;
  };
  collect_triangles(out, ntris, positions, indices, degenerate, weld_vertex, first_of_its_corners);
  return out;
}

std::string mesh_face_name(std::uint32_t t) { return name_of::mesh_triangle(naming_feature(), t); }

MeshTopology mesh_topology(const MeshCorners& mesh) {
  MeshTopology out;
  const std::size_t ntris = mesh.triangles.size() / 3;
  if (ntris == 0) return out;
  const std::uint32_t* tri = mesh.triangles.data();

  // Every triangle must span a plane; a collapsed or needle-thin one makes no face.
  bool planes = true;
  for (std::size_t t = 0; t < ntris && planes; ++t) {
    if (break_due(t)) {
      out.broken = true;
      return out;
    }
    const gp_Pnt a = point_of(mesh, tri[3 * t]), b = point_of(mesh, tri[3 * t + 1]), c = point_of(mesh, tri[3 * t + 2]);
    if (tri[3 * t] == tri[3 * t + 1] || tri[3 * t + 1] == tri[3 * t + 2] || tri[3 * t] == tri[3 * t + 2])
      planes = false;
    const gp_Vec n = gp_Vec(a, b).Crossed(gp_Vec(a, c));
    const double longest = std::max({a.SquareDistance(b), b.SquareDistance(c), a.SquareDistance(c)});
    if (n.Magnitude() <= 1e-12 * longest) planes = false;
  }

  // Each edge once, with the triangles on it and the direction each runs along it.
  std::unordered_map<std::uint64_t, std::uint32_t> edge_index;
  edge_index.reserve(ntris * 2);
  std::vector<MeshEdge> edges;
  edges.reserve(ntris * 3 / 2 + 1);
  out.side_edge.resize(3 * ntris);
  for (std::size_t t = 0; t < ntris; ++t) {
    if (break_due(t)) {
      out.broken = true;
      return out;
    }
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = tri[3 * t + k], b = tri[3 * t + (k + 1) % 3];
      auto [it, added] = edge_index.try_emplace(edge_key(a, b), static_cast<std::uint32_t>(edges.size()));
      if (added) edges.emplace_back();
      out.side_edge[3 * t + k] = it->second;
      MeshEdge& e = edges[it->second];
      if (e.uses < 2) e.tri[e.uses] = static_cast<std::uint32_t>(t);
      ++e.uses;
      if (a < b) ++e.forward;
    }
  }
  out.edges = edges.size();
  // Closed (two triangles on every edge) and wound alike (they run along it in opposite directions).
  bool closed = true;
  out.edge_uses.reserve(edges.size());
  for (const MeshEdge& e : edges) {
    out.edge_uses.push_back(e.uses);
    if (e.uses > 2) ++out.crowded;
    if (e.uses != 2 || e.forward != 1) closed = false;
  }
  if (!planes || !closed) return out;

  // Pieces: triangles joined through their edges.
  std::vector<std::uint32_t>& parent = out.piece;
  parent.resize(ntris);
  std::iota(parent.begin(), parent.end(), 0u);
  for (const MeshEdge& e : edges) {
    const std::uint32_t r0 = root_of(parent, e.tri[0]), r1 = root_of(parent, e.tri[1]);
    if (r0 != r1) parent[std::max(r0, r1)] = std::min(r0, r1);
  }
  for (std::size_t t = 0; t < ntris; ++t)
    if (root_of(parent, static_cast<std::uint32_t>(t)) == t) ++out.pieces;
  for (std::size_t t = 0; t < ntris; ++t) parent[t] = root_of(parent, static_cast<std::uint32_t>(t));
  out.clean = true;
  return out;
}

namespace {

// One triangle's side that no other triangle shares, with the box it stands in, widened by the gap.
struct OpenSide {
  gp_Pnt a, b;
  std::uint32_t tri;
  double lo[3], hi[3];
};

// The part of `s` along which `o` runs within `gap`, as parameters from 0 (at a) to 1 (at b); empty (from > to)
// where it does not.
std::pair<double, double> run_along(const OpenSide& s, const OpenSide& o, double gap) {
  const gp_Vec d(s.a, s.b);
  const double len2 = d.SquareMagnitude();
  if (len2 <= 0) return {1, 0};
  const double ta = gp_Vec(s.a, o.a).Dot(d) / len2, tb = gp_Vec(s.a, o.b).Dot(d) / len2;
  const double from = std::max(0.0, std::min(ta, tb)), to = std::min(1.0, std::max(ta, tb));
  if (to <= from) return {1, 0};
  // o clipped to the stretch of s, both of its ends within the gap of s's line
  const gp_Vec od(o.a, o.b);
  for (double t : {from, to}) {
    const double u = std::abs(tb - ta) > 0 ? (t - ta) / (tb - ta) : 0;
    const gp_Pnt on_o = o.a.Translated(od * u);
    const gp_Pnt on_s = s.a.Translated(d * t);
    if (on_o.Distance(on_s) > gap) return {1, 0};
  }
  return {from, to};
}

}  // namespace

bool open_beyond_sewing(const MeshCorners& mesh, const MeshTopology& topology, double gap) {
  const std::size_t ntris = mesh.triangles.size() / 3;
  if (ntris == 0 || topology.side_edge.size() != 3 * ntris || topology.edge_uses.size() != topology.edges) return false;
  const std::uint32_t* tri = mesh.triangles.data();
  // Pieces: triangles joined across the edges they share.
  std::vector<std::uint32_t> parent(ntris);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<std::uint32_t> first(topology.edges, UINT32_MAX);
  std::vector<OpenSide> open;
  for (std::size_t t = 0; t < ntris; ++t) {
    if (break_due(t)) return false;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t e = topology.side_edge[3 * t + k];
      if (topology.edge_uses[e] == 1) {
        OpenSide side{point_of(mesh, tri[3 * t + k]),
                      point_of(mesh, tri[3 * t + (k + 1) % 3]),
                      static_cast<std::uint32_t>(t),
                      {},
                      {}};
        for (int c = 0; c < 3; ++c) {
          side.lo[c] = std::min(side.a.Coord(c + 1), side.b.Coord(c + 1)) - gap;
          side.hi[c] = std::max(side.a.Coord(c + 1), side.b.Coord(c + 1)) + gap;
        }
        open.push_back(side);
      } else if (first[e] == UINT32_MAX) {
        first[e] = static_cast<std::uint32_t>(t);
      } else {
        const std::uint32_t r0 = root_of(parent, first[e]), r1 = root_of(parent, static_cast<std::uint32_t>(t));
        if (r0 != r1) parent[std::max(r0, r1)] = std::min(r0, r1);
      }
    }
  }
  if (open.empty()) return false;
  // Each open side with the stretches of it that other open sides run along, found among those whose boxes
  // overlap it (swept in the order of their lowest x).
  std::sort(open.begin(), open.end(), [](const OpenSide& p, const OpenSide& q) { return p.lo[0] < q.lo[0]; });
  std::vector<std::vector<std::pair<double, double>>> along(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (break_due(i)) return false;
    for (std::size_t j = i + 1; j < open.size() && open[j].lo[0] <= open[i].hi[0]; ++j) {
      if (open[j].lo[1] > open[i].hi[1] || open[j].hi[1] < open[i].lo[1] || open[j].lo[2] > open[i].hi[2] ||
          open[j].hi[2] < open[i].lo[2])
        continue;
      const auto ij = run_along(open[i], open[j], gap), ji = run_along(open[j], open[i], gap);
      if (ij.first < ij.second) along[i].push_back(ij);
      if (ji.first < ji.second) along[j].push_back(ji);
      if (ij.first < ij.second || ji.first < ji.second) {
        const std::uint32_t r0 = root_of(parent, open[i].tri), r1 = root_of(parent, open[j].tri);
        if (r0 != r1) parent[std::max(r0, r1)] = std::min(r0, r1);
      }
    }
  }
  // A piece with a side left open in some stretch cannot close.
  std::vector<char> hopeless(ntris, 0);
  for (std::size_t i = 0; i < open.size(); ++i) {
    std::vector<std::pair<double, double>>& runs = along[i];
    std::sort(runs.begin(), runs.end());
    const double slack = gap / std::max(open[i].a.Distance(open[i].b), gap);
    double covered = slack;
    for (const auto& [from, to] : runs) {
      if (from > covered) break;
      covered = std::max(covered, to + slack);
    }
    if (covered < 1) hopeless[root_of(parent, open[i].tri)] = 1;
  }
  for (std::size_t t = 0; t < ntris; ++t)
    if (!hopeless[root_of(parent, static_cast<std::uint32_t>(t))]) return false;
  return true;
}

bool pieces_touch(const MeshCorners& listed, const MeshTopology& topology, const MeshCorners& welded) {
  if (topology.pieces < 2) return false;
  std::vector<std::uint32_t> owner(welded.points.size() / 3, UINT32_MAX);
  const std::size_t ntris = listed.triangles.size() / 3;
  for (std::size_t t = 0; t < ntris; ++t) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = listed.triangles[3 * t + k];
      const std::uint32_t w = v < welded.corner_of.size() ? welded.corner_of[v] : UINT32_MAX;
      if (w == UINT32_MAX) continue;
      if (owner[w] == UINT32_MAX) owner[w] = topology.piece[t];
      if (owner[w] != topology.piece[t]) return true;
    }
  }
  return false;
}

std::vector<std::size_t> touching_part_sizes(const MeshCorners& mesh, const MeshTopology& topology) {
  const std::size_t ntris = mesh.triangles.size() / 3;
  const std::vector<int>& uses = topology.edge_uses;
  if (topology.side_edge.size() < 3 * ntris || uses.size() < topology.edges || topology.crowded == 0) return {};
  if (std::find(uses.begin(), uses.end(), 1) != uses.end()) return {};
  // the first triangle met on each edge of two, to join it with the second
  std::vector<std::uint32_t> parent(ntris), first(topology.edges, UINT32_MAX);
  std::iota(parent.begin(), parent.end(), 0u);
  for (std::uint32_t t = 0; t < ntris; ++t) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t e = topology.side_edge[3 * std::size_t{t} + k];
      if (uses[e] != 2) continue;
      if (first[e] == UINT32_MAX) {
        first[e] = t;
        continue;
      }
      const std::uint32_t a = root_of(parent, first[e]), b = root_of(parent, t);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
  }
  std::vector<std::size_t> size(ntris, 0);
  std::vector<char> touches(ntris, 0);
  for (std::uint32_t t = 0; t < ntris; ++t) {
    const std::uint32_t r = root_of(parent, t);
    ++size[r];
    for (int k = 0; k < 3; ++k) touches[r] |= uses[topology.side_edge[3 * std::size_t{t} + k]] > 2 ? 1 : 0;
  }
  std::vector<std::size_t> out;
  for (std::size_t r = 0; r < ntris; ++r)
    if (touches[r]) out.push_back(size[r]);
  std::sort(out.rbegin(), out.rend());
  return out;
}

std::size_t reversed_on_crowded_edges(const MeshCorners& mesh, const MeshTopology& topology) {
  std::size_t n = 0;
  for (std::uint32_t t : mesh.reversed_kept) {
    bool crowded = false;
    for (int k = 0; k < 3 && 3 * std::size_t{t} + k < topology.side_edge.size(); ++k) {
      const std::uint32_t e = topology.side_edge[3 * std::size_t{t} + k];
      crowded = crowded || (e < topology.edge_uses.size() && topology.edge_uses[e] > 2);
    }
    n += crowded ? 1 : 0;
  }
  return n;
}

MeshPieceSolid first_piece_solid(const MeshCorners& mesh, const MeshTopology& topology) {
  MeshPieceSolid out;
  const std::uint32_t* tri = mesh.triangles.data();
  const std::size_t ntris = mesh.triangles.size() / 3;

  // The first piece, turned outwards by the sign of its volume.
  std::vector<std::uint32_t> first;
  double six_volume = 0, twice_area = 0;
  for (std::size_t t = 0; t < ntris; ++t) {
    if (topology.piece[t] != 0) continue;
    first.push_back(static_cast<std::uint32_t>(t));
    const gp_XYZ a = point_of(mesh, tri[3 * t]).XYZ(), b = point_of(mesh, tri[3 * t + 1]).XYZ(),
                 c = point_of(mesh, tri[3 * t + 2]).XYZ();
    six_volume += a.Dot(b.Crossed(c));
    twice_area += (b - a).Crossed(c - a).Modulus();
    for (const gp_XYZ& p : {a, b, c})
      out.reach = std::max({out.reach, std::abs(p.X()), std::abs(p.Y()), std::abs(p.Z())});
  }
  const bool flip = six_volume < 0;
  out.volume = std::abs(six_volume) / 6;
  out.area = twice_area / 2;

  const double tol = Precision::Confusion();
  BRep_Builder builder;
  std::vector<TopoDS_Vertex> vertices(mesh.points.size() / 3);
  auto vertex = [&](std::uint32_t i) -> const TopoDS_Vertex& {
    if (vertices[i].IsNull()) builder.MakeVertex(vertices[i], point_of(mesh, i), tol);
    return vertices[i];
  };
  std::vector<TopoDS_Edge> made(topology.edges);
  auto edge = [&](std::uint32_t id, std::uint32_t a, std::uint32_t b) {
    TopoDS_Edge& e = made[id];
    const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
    if (e.IsNull()) e = BRepLib_MakeEdge(vertex(lo), vertex(hi)).Edge();
    return TopoDS::Edge(e.Oriented(a == lo ? TopAbs_FORWARD : TopAbs_REVERSED));
  };

  TopoDS_Shell shell;
  builder.MakeShell(shell);
  auto names = std::make_shared<NameMap>();
  TriangleSolidMesh known(first.size(), topology.edges);
  std::size_t done = 0;
  for (std::uint32_t t : first) {
    if (break_due(++done)) {
      out.broken = true;
      return out;
    }
    std::array<std::uint32_t, 3> v{tri[3 * t], tri[3 * t + 1], tri[3 * t + 2]};
    // Sides 0, 1, 2 run a-b, b-c, c-a; turned round they run a-c, c-b, b-a.
    std::array<std::uint32_t, 3> e{topology.side_edge[3 * t], topology.side_edge[3 * t + 1],
                                   topology.side_edge[3 * t + 2]};
    if (flip) {
      std::swap(v[1], v[2]);
      e = {e[2], e[1], e[0]};
    }
    const gp_Pnt a = point_of(mesh, v[0]), b = point_of(mesh, v[1]), c = point_of(mesh, v[2]);
    const gp_Dir normal(gp_Vec(a, b).Crossed(gp_Vec(a, c)));
    const gp_Ax3 frame(a, normal, gp_Dir(gp_Vec(a, b)));
    TopoDS_Face face;
    builder.MakeFace(face, Handle(Geom_Plane)(new Geom_Plane(frame)), tol);
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    std::array<TopoDS_Edge, 3> sides;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t p = v[k], q = v[(k + 1) % 3];
      sides[k] = edge(e[k], p, q);
      builder.Add(wire, sides[k]);
    }
    wire.Closed(Standard_True);
    builder.Add(face, wire);
    for (const TopoDS_Edge& s : sides) BRepLib::BuildPCurveForEdgeOnPlane(s, face);
    builder.Add(shell, face);
    // Each edge's line runs from its lower corner to its higher one.
    known.add_face({a, b, c}, normal, e, {v[0] > v[1], v[1] > v[2], v[2] > v[0]});
    names->map.Bind(face, mesh_face_name(t < mesh.source.size() ? mesh.source[t] : t));
  }
  shell.Closed(Standard_True);
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  out.solid = solid;
  out.names = std::move(names);
  out.known = known.finish();
  return out;
}

bool encloses_no_volume(double volume, double area, double reach) {
  if (!(area > 0)) return true;
  // A float holds a coordinate to within half a unit in its last place, about 6e-8 of it; four of those keep
  // the corners of a flat mesh that is far from the origin from passing for a thin solid.
  const double rounding = 4 * std::numeric_limits<float>::epsilon() * reach;
  return 2 * volume / area <= std::max(korvel::tolerance::kMeshSewing, rounding);
}

}  // namespace korvel::kernel
