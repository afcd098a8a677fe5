// Joining form grid faces along shared border spans found by their exact poles.
#include "kernel/form_shell.h"

#include <BRep_Builder.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt2d.hxx>

#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "kernel/progress.h"

namespace korvel::kernel {
namespace {

// A point's coordinates as bits, -0 taken as 0: cells that share a pole wrote the very same doubles.
using PointBits = std::array<std::uint64_t, 3>;
PointBits bits_of(const gp_Pnt& p) {
  PointBits out;
  const double c[3] = {p.X() + 0.0, p.Y() + 0.0, p.Z() + 0.0};
  std::memcpy(out.data(), c, sizeof c);
  return out;
}

template <std::size_t N>
struct BitsHash {
  std::size_t operator()(const std::array<std::uint64_t, N>& b) const noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t x : b) {
      h ^= x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
      h = (h ^ (h >> 31)) * 0xbf58476d1ce4e5b9ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// One face's run along a span: the span's pcurve on that face starts at `start` and heads along `dir`
// (one parameter unit per span) in the face's own direction of travel.
struct Use {
  int face = 0;
  bool along = true;  // the face travels the span in the edge's own direction
  gp_Pnt2d start;
  gp_Dir2d dir;
};

struct Span {
  std::array<gp_Pnt, 4> poles;  // in the edge's own direction
  Use uses[2];
  int count = 0;
};

using SpanBits = std::array<std::uint64_t, 12>;

struct Joiner {
  double tolerance;
  std::vector<Span> spans;
  std::unordered_map<SpanBits, int, BitsHash<12>> span_of;
  std::vector<std::vector<std::pair<int, bool>>> face_spans;  // per face, its spans in travel order

  // Enters one run of a face over four poles in its direction of travel; false when the grids cannot be
  // joined plainly.
  bool add(int face, const gp_Pnt* q0, const gp_Pnt* q1, const gp_Pnt* q2, const gp_Pnt* q3, gp_Pnt2d start,
           gp_Dir2d dir) {
    if (q0->Distance(*q3) <= tolerance) return false;
    SpanBits forward, backward;
    const gp_Pnt* q[4] = {q0, q1, q2, q3};
    for (int k = 0; k < 4; ++k) {
      const PointBits a = bits_of(*q[k]), b = bits_of(*q[3 - k]);
      std::copy(a.begin(), a.end(), forward.begin() + 3 * k);
      std::copy(b.begin(), b.end(), backward.begin() + 3 * k);
    }
    const bool along = forward <= backward;
    auto [it, fresh] = span_of.try_emplace(along ? forward : backward, static_cast<int>(spans.size()));
    if (fresh) {
      Span s;
      for (int k = 0; k < 4; ++k) s.poles[static_cast<std::size_t>(k)] = *q[along ? k : 3 - k];
      spans.push_back(s);
    }
    Span& s = spans[static_cast<std::size_t>(it->second)];
    if (s.count == 2) return false;
    if (s.count == 1 && (s.uses[0].face == face || s.uses[0].along == along)) return false;
    s.uses[s.count++] = Use{face, along, start, dir};
    face_spans[static_cast<std::size_t>(face)].emplace_back(it->second, along);
    return true;
  }

  // The runs round one grid's parameter rectangle, anticlockwise: v = 0, u = u, v = v back, u = 0 back.
  bool add_grid(int face, const FormGridBorder& g) {
    const int u = g.u, v = g.v;
    if (g.bottom.size() != std::size_t(3 * u + 1) || g.top.size() != std::size_t(3 * u + 1) ||
        g.left.size() != std::size_t(3 * v + 1) || g.right.size() != std::size_t(3 * v + 1))
      return false;
    auto at = [](const std::vector<gp_Pnt>& row, int i) { return &row[static_cast<std::size_t>(i)]; };
    for (int k = 0; k < u; ++k) {
      const std::vector<gp_Pnt>& r = g.bottom;
      if (!add(face, at(r, 3 * k), at(r, 3 * k + 1), at(r, 3 * k + 2), at(r, 3 * k + 3), {double(k), 0}, {1, 0}))
        return false;
    }
    for (int k = 0; k < v; ++k) {
      const std::vector<gp_Pnt>& r = g.right;
      if (!add(face, at(r, 3 * k), at(r, 3 * k + 1), at(r, 3 * k + 2), at(r, 3 * k + 3), {double(u), double(k)},
               {0, 1}))
        return false;
    }
    for (int k = u - 1; k >= 0; --k) {
      const std::vector<gp_Pnt>& r = g.top;
      if (!add(face, at(r, 3 * k + 3), at(r, 3 * k + 2), at(r, 3 * k + 1), at(r, 3 * k), {double(k + 1), double(v)},
               {-1, 0}))
        return false;
    }
    for (int k = v - 1; k >= 0; --k) {
      const std::vector<gp_Pnt>& r = g.left;
      if (!add(face, at(r, 3 * k + 3), at(r, 3 * k + 2), at(r, 3 * k + 1), at(r, 3 * k), {0, double(k + 1)}, {0, -1}))
        return false;
    }
    return true;
  }
};

int find_root(std::vector<int>& parent, int x) {
  while (parent[static_cast<std::size_t>(x)] != x) {
    parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    x = parent[static_cast<std::size_t>(x)];
  }
  return x;
}

}  // namespace

TopoDS_Shape join_form_grids(const std::vector<FormGridBorder>& grids, double tolerance) {
  const int n = static_cast<int>(grids.size());
  Joiner joiner{tolerance, {}, {}, std::vector<std::vector<std::pair<int, bool>>>(grids.size())};
  std::size_t all_spans = 0;
  for (const FormGridBorder& g : grids) all_spans += static_cast<std::size_t>(2 * (g.u + g.v));
  joiner.spans.reserve(all_spans);
  joiner.span_of.reserve(all_spans);
  for (int f = 0; f < n; ++f) {
    if (!joiner.add_grid(f, grids[static_cast<std::size_t>(f)])) return {};
  }
  if (thread_break_requested()) return {};

  BRep_Builder builder;
  std::vector<TopoDS_Face> faces(grids.size());
  for (int f = 0; f < n; ++f) {
    builder.MakeFace(faces[static_cast<std::size_t>(f)], grids[static_cast<std::size_t>(f)].surface, tolerance);
    builder.NaturalRestriction(faces[static_cast<std::size_t>(f)], Standard_True);
  }
  std::unordered_map<PointBits, TopoDS_Vertex, BitsHash<3>> vertices;
  auto vertex_at = [&](const gp_Pnt& p) {
    auto [it, fresh] = vertices.try_emplace(bits_of(p));
    if (fresh) builder.MakeVertex(it->second, p, tolerance);
    return it->second;
  };
  std::vector<TopoDS_Edge> edges(joiner.spans.size());
  std::vector<int> parent(grids.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (std::size_t i = 0; i < joiner.spans.size(); ++i) {
    const Span& s = joiner.spans[i];
    TColgp_Array1OfPnt poles(1, 4);
    for (int k = 0; k < 4; ++k) poles.SetValue(k + 1, s.poles[static_cast<std::size_t>(k)]);
    TopoDS_Edge& e = edges[i];
    builder.MakeEdge(e, new Geom_BezierCurve(poles), tolerance);
    builder.Add(e, vertex_at(s.poles[0]).Oriented(TopAbs_FORWARD));
    builder.Add(e, vertex_at(s.poles[3]).Oriented(TopAbs_REVERSED));
    for (int k = 0; k < s.count; ++k) {
      const Use& use = s.uses[k];
      // the edge's parameter t in [0, 1] runs from its first pole; a face travelling against it starts at the far end
      const gp_Pnt2d origin = use.along ? use.start : use.start.Translated(gp_Vec2d(use.dir));
      const gp_Dir2d dir = use.along ? use.dir : use.dir.Reversed();
      builder.UpdateEdge(e, new Geom2d_Line(origin, dir), faces[static_cast<std::size_t>(use.face)], tolerance);
    }
    builder.Range(e, 0, 1);
    builder.SameRange(e, Standard_True);
    builder.SameParameter(e, Standard_True);
    if (s.count == 2)
      parent[static_cast<std::size_t>(find_root(parent, s.uses[0].face))] = find_root(parent, s.uses[1].face);
  }
  for (int f = 0; f < n; ++f) {
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (const auto& [span, along] : joiner.face_spans[static_cast<std::size_t>(f)])
      builder.Add(wire, edges[static_cast<std::size_t>(span)].Oriented(along ? TopAbs_FORWARD : TopAbs_REVERSED));
    wire.Closed(Standard_True);
    builder.Add(faces[static_cast<std::size_t>(f)], wire);
  }

  // One shell per connected set of faces, in the order of their first face; a face that shares nothing
  // stays a face, as sewing leaves it.
  std::vector<int> piece_of(grids.size(), -1), first_face;
  std::vector<std::vector<int>> members;
  for (int f = 0; f < n; ++f) {
    const int root = find_root(parent, f);
    int& piece = piece_of[static_cast<std::size_t>(root)];
    if (piece < 0) {
      piece = static_cast<int>(members.size());
      members.emplace_back();
    }
    members[static_cast<std::size_t>(piece)].push_back(f);
  }
  TopoDS_Compound pieces;
  builder.MakeCompound(pieces);
  for (const std::vector<int>& faces_of_piece : members) {
    if (faces_of_piece.size() == 1) {
      builder.Add(pieces, faces[static_cast<std::size_t>(faces_of_piece.front())]);
      continue;
    }
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    bool closed = true;
    for (int f : faces_of_piece) {
      builder.Add(shell, faces[static_cast<std::size_t>(f)]);
      for (const auto& [span, along] : joiner.face_spans[static_cast<std::size_t>(f)])
        if (joiner.spans[static_cast<std::size_t>(span)].count != 2) closed = false;
    }
    shell.Closed(closed);
    builder.Add(pieces, shell);
  }
  return pieces;
}

}  // namespace korvel::kernel
