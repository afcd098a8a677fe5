// Joining form grid faces along shared border spans found by their exact poles.
#include "kernel/form/form_shell.h"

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

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <utility>

#include "kernel/base/union_find.h"
#include "kernel/runtime/parallel_blocks.h"
#include "kernel/runtime/progress.h"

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
std::size_t hash_bits(const std::array<std::uint64_t, N>& b) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t x : b) {
    h ^= x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h = (h ^ (h >> 31)) * 0xbf58476d1ce4e5b9ull;
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// Keys numbered in the order they were first met, found through one flat open-addressed table: a form of
// tens of thousands of faces asks it for every span and corner, and a node per key would cost an
// allocation each. The keys stay with what they number: `key_of(i)` gives key i back. A slot holds a key's
// number and a part of its hash, so a probe reads no key but the one it wants.
template <std::size_t N, class KeyOf>
class BitsIndex {
 public:
  using Key = std::array<std::uint64_t, N>;
  BitsIndex(std::size_t expected, KeyOf key_of) : key_of_(std::move(key_of)) {
    std::size_t slots = 16;
    while (slots < 2 * expected) slots *= 2;
    slots_.assign(slots, 0);
  }
  // The key's number and whether it is new; a new key takes the next number, for the caller to give it.
  std::pair<int, bool> insert(const Key& key) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    const std::size_t hash = hash_bits(key);
    const std::size_t s = slot_of(key, hash);
    if (slots_[s] != 0) return {number(slots_[s]), false};
    slots_[s] = slot(hash, size_);
    return {static_cast<int>(size_++), true};
  }

 private:
  static std::uint64_t slot(std::size_t hash, std::size_t i) {
    return (static_cast<std::uint64_t>(hash) & 0xffffffff00000000ull) | static_cast<std::uint64_t>(i + 1);
  }
  static int number(std::uint64_t slot) { return static_cast<int>((slot & 0xffffffffull) - 1); }
  std::size_t slot_of(const Key& key, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = static_cast<std::uint64_t>(hash) & 0xffffffff00000000ull;
    for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
      const std::uint64_t at = slots_[s];
      if (at == 0 || ((at & 0xffffffff00000000ull) == tag && key_of_(number(at)) == key)) return s;
    }
  }
  void grow() {
    slots_.assign(2 * slots_.size(), 0);
    for (std::size_t i = 0; i < size_; ++i) {
      const Key key = key_of_(static_cast<int>(i));
      const std::size_t hash = hash_bits(key);
      slots_[slot_of(key, hash)] = slot(hash, i);
    }
  }
  KeyOf key_of_;
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

using SpanKey = std::array<std::uint64_t, 12>;

// A span's poles as the bits it is found by, in the order given.
template <class Poles>
SpanKey span_key(const Poles& q, bool reversed) {
  SpanKey key;
  for (std::size_t k = 0; k < 4; ++k) {
    const PointBits b = bits_of(q[reversed ? 3 - k : k]);
    std::copy(b.begin(), b.end(), key.begin() + 3 * static_cast<std::ptrdiff_t>(k));
  }
  return key;
}

// The four borders of a grid's parameter rectangle, anticlockwise: v = 0, u = u, v = v back, u = 0 back.
enum Border : std::uint8_t { bottom, right, top, left };

// One face's run along a span: the k-th span of one border of the face's grid, travelled anticlockwise.
struct Use {
  int face = 0;
  int k = 0;
  Border border = bottom;
  bool along = true;  // the face travels the span in the edge's own direction
};

// Where a run's pcurve starts on its face and where it heads, one parameter unit per span, in the face's
// direction of travel.
std::pair<gp_Pnt2d, gp_Dir2d> run_on_face(const FormGridBorder& g, const Use& use) {
  switch (use.border) {
    case bottom:
      return {{double(use.k), 0}, {1, 0}};
    case right:
      return {{double(g.u), double(use.k)}, {0, 1}};
    case top:
      return {{double(use.k + 1), double(g.v)}, {-1, 0}};
    case left:
      return {{0, double(use.k + 1)}, {0, -1}};
  }
  return {};
}

// A run as the grid's border span it lies on. The runs go anticlockwise, so the parameter rises along
// the bottom and right borders in the direction of travel, and falls along the top and left.
FormSpanUse span_use(const Use& use) {
  constexpr int kSide[] = {/*bottom*/ 2, /*right*/ 1, /*top*/ 3, /*left*/ 0};
  const bool forward = use.border == bottom || use.border == right;
  return {use.face, kSide[use.border], use.k, forward == use.along};
}

struct Span {
  std::array<gp_Pnt, 4> poles;  // in the edge's own direction
  Use uses[2];
  int count = 0;
};

struct SpanKeyOf {
  const std::vector<Span>* spans;
  SpanKey operator()(int i) const { return span_key((*spans)[static_cast<std::size_t>(i)].poles, false); }
};

struct Joiner {
  double tolerance;
  std::vector<Span> spans;
  BitsIndex<12, SpanKeyOf> span_of;
  // Every face's spans in travel order, face after face: face f's from face_start[f] to face_start[f + 1].
  std::vector<std::pair<int, bool>> face_spans;
  std::vector<std::size_t> face_start;

  Joiner(double tolerance_, std::size_t expected) : tolerance(tolerance_), span_of(expected, SpanKeyOf{&spans}) {
    spans.reserve(expected);
    face_spans.reserve(expected);
  }

  // Enters one run of a face over four poles in its direction of travel; false when the grids cannot be
  // joined plainly.
  bool add(const std::array<gp_Pnt, 4>& q, Use use) {
    if (q[0].Distance(q[3]) <= tolerance) return false;
    const SpanKey forward = span_key(q, false), backward = span_key(q, true);
    const bool along = forward <= backward;
    const auto [index, fresh] = span_of.insert(along ? forward : backward);
    if (fresh) {
      Span s;
      for (std::size_t k = 0; k < 4; ++k) s.poles[k] = q[along ? k : 3 - k];
      spans.push_back(s);
    }
    Span& s = spans[static_cast<std::size_t>(index)];
    if (s.count == 2) return false;
    if (s.count == 1 && (s.uses[0].face == use.face || s.uses[0].along == along)) return false;
    use.along = along;
    s.uses[s.count++] = use;
    face_spans.emplace_back(index, along);
    return true;
  }

  // The runs round one grid's parameter rectangle, anticlockwise.
  bool add_grid(int face, const FormGridBorder& g) {
    const int u = g.u, v = g.v;
    if (g.poles == nullptr || u < 1 || v < 1) return false;
    face_start.push_back(face_spans.size());
    for (int k = 0; k < u; ++k) {
      if (!add({g.pole(3 * k, 0), g.pole(3 * k + 1, 0), g.pole(3 * k + 2, 0), g.pole(3 * k + 3, 0)}, {face, k, bottom}))
        return false;
    }
    for (int k = 0; k < v; ++k) {
      if (!add({g.pole(3 * u, 3 * k), g.pole(3 * u, 3 * k + 1), g.pole(3 * u, 3 * k + 2), g.pole(3 * u, 3 * k + 3)},
               {face, k, right}))
        return false;
    }
    for (int k = u - 1; k >= 0; --k) {
      if (!add({g.pole(3 * k + 3, 3 * v), g.pole(3 * k + 2, 3 * v), g.pole(3 * k + 1, 3 * v), g.pole(3 * k, 3 * v)},
               {face, k, top}))
        return false;
    }
    for (int k = v - 1; k >= 0; --k) {
      if (!add({g.pole(0, 3 * k + 3), g.pole(0, 3 * k + 2), g.pole(0, 3 * k + 1), g.pole(0, 3 * k)}, {face, k, left}))
        return false;
    }
    return true;
  }

  std::span<const std::pair<int, bool>> spans_of(int face) const {
    const std::size_t f = static_cast<std::size_t>(face);
    const std::size_t end = f + 1 < face_start.size() ? face_start[f + 1] : face_spans.size();
    return {face_spans.data() + face_start[f], end - face_start[f]};
  }
};

}  // namespace

TopoDS_Shape join_form_grids(const std::vector<FormGridBorder>& grids, double tolerance, FormThreads threads,
                             FormJoinedEdges* joined) {
  const int n = static_cast<int>(grids.size());
  std::size_t all_spans = 0;
  for (const FormGridBorder& g : grids) all_spans += static_cast<std::size_t>(2 * (g.u + g.v));
  Joiner joiner(tolerance, all_spans);
  joiner.face_start.reserve(grids.size());
  for (int f = 0; f < n; ++f) {
    if (!joiner.add_grid(f, grids[static_cast<std::size_t>(f)])) return {};
  }
  if (thread_break_requested()) return {};

  BRep_Builder builder;
  const bool one = threads == FormThreads::one;
  std::vector<TopoDS_Face> faces(grids.size());
  for_each_index(grids.size(), one, [&](std::size_t f) {
    builder.MakeFace(faces[f], grids[f].surface, tolerance);
    builder.NaturalRestriction(faces[f], Standard_True);
  });
  // The corners are numbered on one thread, in the order of the spans, so a vertex is the same whatever
  // the threads; each vertex is then made on its own.
  std::vector<PointBits> corners;
  corners.reserve(joiner.spans.size());
  auto corner_key = [&corners](int i) { return corners[static_cast<std::size_t>(i)]; };
  BitsIndex<3, decltype(corner_key)> corner_of(joiner.spans.size(), corner_key);
  std::vector<gp_Pnt> corner_points;
  corner_points.reserve(joiner.spans.size());
  std::vector<std::array<int, 2>> ends(joiner.spans.size());
  auto corner_at = [&](const gp_Pnt& p) {
    const PointBits key = bits_of(p);
    const auto [index, fresh] = corner_of.insert(key);
    if (fresh) {
      corners.push_back(key);
      corner_points.push_back(p);
    }
    return index;
  };
  for (std::size_t i = 0; i < joiner.spans.size(); ++i)
    ends[i] = {corner_at(joiner.spans[i].poles[0]), corner_at(joiner.spans[i].poles[3])};
  std::vector<TopoDS_Vertex> vertices(corner_points.size());
  for_each_index(vertices.size(), one, [&](std::size_t k) {
    builder.MakeVertex(vertices[k], corner_points[k], tolerance);
    // Frozen here, as adding it to its first edge would: the threads adding it to edges then only read the
    // flag they write back, whichever comes first.
    vertices[k].TShape()->Free(Standard_False);
  });
  if (thread_break_requested()) return {};

  // Each edge is made whole on one thread: its curve, its vertices and its pcurves on the faces it bounds.
  std::vector<TopoDS_Edge> edges(joiner.spans.size());
  for_each_index(edges.size(), one, [&](std::size_t i) {
    const Span& s = joiner.spans[i];
    const TColgp_Array1OfPnt poles(s.poles[0], 1, 4);
    TopoDS_Edge& e = edges[i];
    builder.MakeEdge(e, new Geom_BezierCurve(poles), tolerance);
    builder.Add(e, vertices[static_cast<std::size_t>(ends[i][0])].Oriented(TopAbs_FORWARD));
    builder.Add(e, vertices[static_cast<std::size_t>(ends[i][1])].Oriented(TopAbs_REVERSED));
    for (int k = 0; k < s.count; ++k) {
      const Use& use = s.uses[k];
      const auto [start, heading] = run_on_face(grids[static_cast<std::size_t>(use.face)], use);
      // the edge's parameter t in [0, 1] runs from its first pole; a face travelling against it starts at the far end
      const gp_Pnt2d origin = use.along ? start : start.Translated(gp_Vec2d(heading));
      const gp_Dir2d dir = use.along ? heading : heading.Reversed();
      builder.UpdateEdge(e, new Geom2d_Line(origin, dir), faces[static_cast<std::size_t>(use.face)], tolerance);
    }
    builder.Range(e, 0, 1);
    builder.SameRange(e, Standard_True);
    builder.SameParameter(e, Standard_True);
    e.TShape()->Free(Standard_False);
  });
  std::vector<int> parent(grids.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (const Span& s : joiner.spans)
    if (s.count == 2)
      parent[static_cast<std::size_t>(root_of(parent, s.uses[0].face))] = root_of(parent, s.uses[1].face);
  if (thread_break_requested()) return {};
  for_each_index(faces.size(), one, [&](std::size_t f) {
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (const auto& [span, along] : joiner.spans_of(static_cast<int>(f)))
      builder.Add(wire, edges[static_cast<std::size_t>(span)].Oriented(along ? TopAbs_FORWARD : TopAbs_REVERSED));
    wire.Closed(Standard_True);
    builder.Add(faces[f], wire);
  });

  // One shell per connected set of faces, in the order of their first face; a face that shares nothing
  // stays a face, as sewing leaves it.
  std::vector<int> piece_of(grids.size(), -1), first_face;
  std::vector<std::vector<int>> members;
  for (int f = 0; f < n; ++f) {
    const int root = root_of(parent, f);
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
      for (const auto& [span, along] : joiner.spans_of(f))
        if (joiner.spans[static_cast<std::size_t>(span)].count != 2) closed = false;
    }
    shell.Closed(closed);
    builder.Add(pieces, shell);
  }
  if (joined != nullptr) {
    joined->uses.resize(joiner.spans.size());
    joined->count.resize(joiner.spans.size());
    for (std::size_t i = 0; i < joiner.spans.size(); ++i) {
      const Span& s = joiner.spans[i];
      for (int k = 0; k < s.count; ++k) joined->uses[i][static_cast<std::size_t>(k)] = span_use(s.uses[k]);
      joined->count[i] = static_cast<std::uint8_t>(s.count);
    }
    joined->edges = std::move(edges);
  }
  return pieces;
}

}  // namespace korvel::kernel
