// Joining a form's grid faces along the spans they share gives the very shape the previous joiner gave,
// kept here as the oracle: the same pieces, faces, wires, edges shared the same way, the same curves and
// pcurves to the bit and the same vertices, on a table of cages that split into grids in many ways.
#include <gtest/gtest.h>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Pnt2d.hxx>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "cages.h"
#include "form/build_form.h"
#include "form/form_grid.h"
#include "kernel/form/form_knots.h"
#include "kernel/form/form_mesh.h"
#include "kernel/form/form_shell.h"
#include "kernel/mesh/display_mesh.h"

namespace korvel {
namespace {

using testing::Cage;

// ---- The previous joiner, word for word but for its names: borders copied into vectors, spans and
// corners found through node-based hash maps.
namespace previous {

struct Border {
  Handle(Geom_Surface) surface;
  int u = 0, v = 0;
  std::vector<gp_Pnt> bottom, right, top, left;
};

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

struct Use {
  int face = 0;
  bool along = true;
  gp_Pnt2d start;
  gp_Dir2d dir;
};

struct Span {
  std::array<gp_Pnt, 4> poles;
  Use uses[2];
  int count = 0;
};

using SpanBits = std::array<std::uint64_t, 12>;

struct Joiner {
  double tolerance;
  std::vector<Span> spans;
  std::unordered_map<SpanBits, int, BitsHash<12>> span_of;
  std::vector<std::vector<std::pair<int, bool>>> face_spans;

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

  bool add_grid(int face, const Border& g) {
    const int u = g.u, v = g.v;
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

TopoDS_Shape join(const std::vector<Border>& grids, double tolerance) {
  const int n = static_cast<int>(grids.size());
  Joiner joiner{tolerance, {}, {}, std::vector<std::vector<std::pair<int, bool>>>(grids.size())};
  for (int f = 0; f < n; ++f)
    if (!joiner.add_grid(f, grids[static_cast<std::size_t>(f)])) return {};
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
  std::vector<int> piece_of(grids.size(), -1);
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

}  // namespace previous

// ---- Comparing two shapes element by element.

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const gp_XYZ& a, const gp_XYZ& b) {
  return same_bits(a.X(), b.X()) && same_bits(a.Y(), b.Y()) && same_bits(a.Z(), b.Z());
}
bool same_bits(const gp_XY& a, const gp_XY& b) { return same_bits(a.X(), b.X()) && same_bits(a.Y(), b.Y()); }

struct Comparison {
  // Each shape's sub-shapes numbered in the order they are met, so sharing is compared along with geometry.
  TopTools_IndexedMapOfShape seen_a, seen_b;
  std::vector<TopoDS_Face> faces_a, faces_b;
  std::string fault;

  bool fail(const std::string& why) {
    if (fault.empty()) fault = why;
    return false;
  }

  bool same_edge(const TopoDS_Edge& a, const TopoDS_Edge& b) {
    double fa, la, fb, lb;
    Handle(Geom_BezierCurve) ca = Handle(Geom_BezierCurve)::DownCast(BRep_Tool::Curve(a, fa, la));
    Handle(Geom_BezierCurve) cb = Handle(Geom_BezierCurve)::DownCast(BRep_Tool::Curve(b, fb, lb));
    if (ca.IsNull() || cb.IsNull()) return fail("an edge without its Bezier curve");
    if (!same_bits(fa, fb) || !same_bits(la, lb)) return fail("edge ranges differ");
    if (!same_bits(BRep_Tool::Tolerance(a), BRep_Tool::Tolerance(b))) return fail("edge tolerances differ");
    if (ca->NbPoles() != cb->NbPoles()) return fail("edge curves differ in poles");
    for (int k = 1; k <= ca->NbPoles(); ++k)
      if (!same_bits(ca->Pole(k).XYZ(), cb->Pole(k).XYZ())) return fail("edge curve poles differ");
    if (BRep_Tool::SameParameter(a) != BRep_Tool::SameParameter(b) ||
        BRep_Tool::SameRange(a) != BRep_Tool::SameRange(b))
      return fail("edge flags differ");
    // The pcurve on every face of the shape, faces taken by their number.
    for (std::size_t f = 0; f < faces_a.size(); ++f) {
      double pa, qa, pb, qb;
      Handle(Geom2d_Line) la2 = Handle(Geom2d_Line)::DownCast(BRep_Tool::CurveOnSurface(a, faces_a[f], pa, qa));
      Handle(Geom2d_Line) lb2 = Handle(Geom2d_Line)::DownCast(BRep_Tool::CurveOnSurface(b, faces_b[f], pb, qb));
      if (la2.IsNull() != lb2.IsNull()) return fail("an edge has a pcurve on one side only");
      if (la2.IsNull()) continue;
      if (!same_bits(la2->Location().XY(), lb2->Location().XY()) ||
          !same_bits(la2->Direction().XY(), lb2->Direction().XY()) || !same_bits(pa, pb) || !same_bits(qa, qb))
        return fail("pcurves differ");
    }
    return true;
  }

  bool same(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() || fail("one shape is null");
    if (a.ShapeType() != b.ShapeType()) return fail("shape types differ");
    if (a.Orientation() != b.Orientation()) return fail("orientations differ");
    if (a.Closed() != b.Closed()) return fail("closed flags differ");
    const int ia = seen_a.FindIndex(a), ib = seen_b.FindIndex(b);
    if (ia != ib) return fail("sub-shapes are shared differently");
    if (ia != 0) return true;  // met before, compared then
    seen_a.Add(a), seen_b.Add(b);
    switch (a.ShapeType()) {
      case TopAbs_FACE: {
        const TopoDS_Face& fa = TopoDS::Face(a);
        const TopoDS_Face& fb = TopoDS::Face(b);
        if (BRep_Tool::Surface(fa) != BRep_Tool::Surface(fb)) return fail("faces lie on different surfaces");
        if (!same_bits(BRep_Tool::Tolerance(fa), BRep_Tool::Tolerance(fb))) return fail("face tolerances differ");
        if (BRep_Tool::NaturalRestriction(fa) != BRep_Tool::NaturalRestriction(fb))
          return fail("natural restrictions differ");
        break;
      }
      case TopAbs_EDGE:
        if (!same_edge(TopoDS::Edge(a), TopoDS::Edge(b))) return false;
        break;
      case TopAbs_VERTEX:
        if (!same_bits(BRep_Tool::Pnt(TopoDS::Vertex(a)).XYZ(), BRep_Tool::Pnt(TopoDS::Vertex(b)).XYZ()) ||
            !same_bits(BRep_Tool::Tolerance(TopoDS::Vertex(a)), BRep_Tool::Tolerance(TopoDS::Vertex(b))))
          return fail("vertices differ");
        break;
      default:
        break;
    }
    TopoDS_Iterator ita(a, false, false), itb(b, false, false);
    for (; ita.More() && itb.More(); ita.Next(), itb.Next())
      if (!same(ita.Value(), itb.Value())) return false;
    return ita.More() == itb.More() || fail("sub-shape counts differ");
  }
};

// ---- The grids of a cage, with their surfaces made as the kernel layer makes them.

struct Grids {
  std::vector<double> poles;        // all grids' poles, x, y, z
  std::vector<std::uint8_t> flags;  // all grids' sharp flags
  std::vector<kernel::FormGridBorder> now;
  std::vector<previous::Border> before;
  double tolerance = 0;
};

Grids grids_of(const Cage& c) {
  auto form = form_cage_patches(c.verts, c.faces, c.creases);
  EXPECT_TRUE(form) << form.error();
  const std::vector<FormPatch> patches = form_grids(*form);
  Grids out;
  out.tolerance = form_sewing_tolerance(patches);
  for (const FormPatch& g : patches)
    for (const auto& p : g.poles) out.poles.insert(out.poles.end(), p.begin(), p.end());
  for (const FormPatch& g : patches) out.flags.insert(out.flags.end(), g.flags.begin(), g.flags.end());
  std::size_t at = 0;
  for (const FormPatch& g : patches) {
    const int u = static_cast<int>(g.u), v = static_cast<int>(g.v);
    const double* poles = out.poles.data() + 3 * at;
    at += g.poles.size();
    const kernel::CubicGrid smooth = kernel::smooth_form_grid(poles, u, v, out.tolerance);
    Handle(Geom_Surface) surface =
        new Geom_BSplineSurface(smooth.poles, smooth.uknots, smooth.vknots, smooth.umults, smooth.vmults, 3, 3);
    kernel::FormGridBorder now{surface, u, v, poles};
    previous::Border before{surface, u, v, {}, {}, {}, {}};
    for (int i = 0; i <= 3 * u; ++i) before.bottom.push_back(now.pole(i, 0)), before.top.push_back(now.pole(i, 3 * v));
    for (int j = 0; j <= 3 * v; ++j) before.left.push_back(now.pole(0, j)), before.right.push_back(now.pole(3 * u, j));
    out.now.push_back(now);
    out.before.push_back(std::move(before));
  }
  return out;
}

// The plane with one face wound against its neighbours: the grids do not join by their spans.
Cage flipped_plane() {
  Cage c = testing::plane_cage(3, 2);
  std::reverse(c.faces[2].begin(), c.faces[2].end());
  return c;
}

// A shape's faces numbered by their grid, so pcurves are compared face by face.
std::vector<TopoDS_Face> faces_by_grid(const TopoDS_Shape& s, const Grids& g) {
  std::unordered_map<const Geom_Surface*, std::size_t> grid_of;
  for (std::size_t k = 0; k < g.now.size(); ++k) grid_of.emplace(g.now[k].surface.get(), k);
  std::vector<TopoDS_Face> faces(g.now.size());
  TopTools_IndexedMapOfShape all;
  TopExp::MapShapes(s, TopAbs_FACE, all);
  for (int i = 1; i <= all.Extent(); ++i) {
    const TopoDS_Face& f = TopoDS::Face(all(i));
    if (const auto it = grid_of.find(BRep_Tool::Surface(f).get()); it != grid_of.end()) faces[it->second] = f;
  }
  return faces;
}

TEST(FormJoin, JoinedShapeIsThePreviousJoinersShape) {
  struct Case {
    const char* label;
    Cage cage;
    bool joins;
  };
  const Case cases[] = {
      {"single_quad", testing::plane_cage(1, 1), true},
      {"plane", testing::plane_cage(4, 3, 0.5), true},
      {"box", testing::box_cage(), true},
      {"creased_box", testing::creased_box_cage(), true},
      {"fan", testing::fan_cage(), true},
      {"torus", testing::torus_cage(6, 4), true},
      {"lattice_box", testing::lattice_box_cage(5, 20), true},
      {"triangle_sheet", testing::triangle_sheet(5, 0.3, 0.2), true},
      {"flipped_face", flipped_plane(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Grids g = grids_of(c.cage);
    const TopoDS_Shape want = previous::join(g.before, g.tolerance);
    const TopoDS_Shape got = kernel::join_form_grids(g.now, g.tolerance);
    EXPECT_EQ(!want.IsNull(), c.joins);
    Comparison compare;
    if (!want.IsNull() && !got.IsNull()) {
      compare.faces_a = faces_by_grid(want, g);
      compare.faces_b = faces_by_grid(got, g);
    }
    EXPECT_TRUE(compare.same(want, got)) << compare.fault;
    EXPECT_GT(compare.seen_a.Extent(), want.IsNull() ? -1 : static_cast<int>(g.now.size()));
  }
}

// The faces, edges and vertices are made on several threads; every piece must come out as one thread makes
// it, in the same order, whatever thread made it. The sheet has faces, edges and vertices enough to be shared
// out; the box a few large faces and many edges.
struct CageCase {
  const char* label;
  Cage cage;
};

// Cages of enough grids, edges and vertices for the kernel's threads to share them out.
std::vector<CageCase> cages_to_share_out() {
  return {{"triangle_sheet", testing::triangle_sheet(12, 0.3, 0.2)},
          {"lattice_box", testing::lattice_box_cage(12, 20)}};
}

TEST(FormJoin, ShapeMadeOnManyThreadsIsTheShapeMadeOnOne) {
  for (const CageCase& c : cages_to_share_out()) {
    SCOPED_TRACE(c.label);
    const Grids g = grids_of(c.cage);
    const TopoDS_Shape one = kernel::join_form_grids(g.now, g.tolerance, kernel::FormThreads::one);
    const TopoDS_Shape many = kernel::join_form_grids(g.now, g.tolerance, kernel::FormThreads::all);
    ASSERT_FALSE(one.IsNull());
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(one, TopAbs_VERTEX, vertices);
    ASSERT_GT(vertices.Extent(), 2 * 256) << "too few to share out";
    Comparison compare;
    compare.faces_a = faces_by_grid(one, g);
    compare.faces_b = faces_by_grid(many, g);
    EXPECT_TRUE(compare.same(one, many)) << compare.fault;
    // Faces in the same order, as the body's names and known mesh follow it.
    TopTools_IndexedMapOfShape faces_one, faces_many;
    TopExp::MapShapes(one, TopAbs_FACE, faces_one);
    TopExp::MapShapes(many, TopAbs_FACE, faces_many);
    ASSERT_EQ(faces_one.Extent(), faces_many.Extent());
    for (int i = 1; i <= faces_one.Extent(); ++i)
      ASSERT_EQ(BRep_Tool::Surface(TopoDS::Face(faces_one(i))), BRep_Tool::Surface(TopoDS::Face(faces_many(i))));
  }
}

// A cage's grids joined, and the body as the kernel layer registers it (the single shell or face, else the
// compound), with each grid's patches for its known mesh.
struct JoinedBody {
  Grids g;
  kernel::FormJoinedEdges joined;
  TopoDS_Shape body;
  std::vector<kernel::FormGridPatches> patches;
};

JoinedBody joined_body(const Cage& cage) {
  JoinedBody out{grids_of(cage), {}, {}, {}};
  const TopoDS_Shape shape = kernel::join_form_grids(out.g.now, out.g.tolerance, kernel::FormThreads::all, &out.joined);
  if (shape.IsNull()) return out;
  TopoDS_Iterator it(shape);
  out.body = shape.NbChildren() == 1 ? it.Value() : shape;
  std::size_t pole_at = 0, flag_at = 0;
  for (const kernel::FormGridBorder& b : out.g.now) {
    out.patches.push_back({b.surface.get(), b.u, b.v, out.g.poles.data() + pole_at, out.g.flags.data() + flag_at});
    pole_at += 3 * static_cast<std::size_t>((3 * b.u + 1) * (3 * b.v + 1));
    flag_at += static_cast<std::size_t>(2 * (b.u + b.v));
  }
  return out;
}

// Whether two display meshes write the same blob, byte for byte.
bool same_blob(const kernel::DisplayMesh& a, const kernel::DisplayMesh& b) {
  std::uint8_t *blob_a = nullptr, *blob_b = nullptr;
  std::size_t len_a = 0, len_b = 0;
  kernel::write_display_blob(a, &blob_a, &len_a);
  kernel::write_display_blob(b, &blob_b, &len_b);
  const bool same = len_a == len_b && std::memcmp(blob_a, blob_b, len_a) == 0;
  std::free(blob_a);
  std::free(blob_b);
  return same;
}

// Two known meshes with the same measures, bit by bit, and display meshes writing the same blob at a fine and a
// coarse deflection (with edge lines, if asked).
void expect_same_known_mesh(const kernel::KnownMesh& a, const kernel::KnownMesh& b, bool with_edges) {
  EXPECT_EQ(std::memcmp(a.mass.data(), b.mass.data(), sizeof b.mass), 0);
  for (const double linear : {0.01, 0.2}) {
    const auto mesh_a = a.deflected->at(linear, 0.35);
    const auto mesh_b = b.deflected->at(linear, 0.35);
    ASSERT_TRUE(mesh_a && mesh_b);
    EXPECT_TRUE(same_blob(*mesh_a, *mesh_b)) << "display meshes differ at " << linear;
    if (with_edges) EXPECT_FALSE(mesh_a->edges.empty());
  }
}

// The known mesh reads which border spans an edge runs along from the joiner's own record instead of from the
// edges' pcurves; the mesh and the measures must be the same to the bit either way.
TEST(FormJoin, KnownMeshFromTheJoinedEdgesIsTheMeshFromTheirPcurves) {
  struct Case {
    const char* label;
    Cage cage;
  };
  const Case cases[] = {
      {"single_quad", testing::plane_cage(1, 1)},
      {"plane", testing::plane_cage(4, 3, 0.5)},
      {"creased_box", testing::creased_box_cage()},
      {"fan", testing::fan_cage()},
      {"torus", testing::torus_cage(6, 4)},
      {"lattice_box", testing::lattice_box_cage(5, 20)},
      {"triangle_sheet", testing::triangle_sheet(5, 0.3, 0.2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const JoinedBody j = joined_body(c.cage);
    ASSERT_FALSE(j.body.IsNull());
    const kernel::KnownMeshPtr from_pcurves = kernel::form_known_mesh(j.body, j.patches);
    const kernel::KnownMeshPtr from_joiner = kernel::form_known_mesh(j.body, j.patches, &j.joined);
    ASSERT_TRUE(from_pcurves);
    ASSERT_TRUE(from_joiner);
    // Bit by bit: a flat sheet's centre is not a number either way.
    EXPECT_EQ(std::memcmp(from_pcurves->box.data(), from_joiner->box.data(), sizeof from_joiner->box), 0);
    expect_same_known_mesh(*from_pcurves, *from_joiner, /*with_edges=*/true);
  }
}

// The display mesh and the measures of a form's grids are made on the kernel's worker threads, each grid and each
// edge's points by one; they must be those one thread makes, to the bit.
TEST(FormJoin, KnownMeshMadeOnManyThreadsIsTheMeshMadeOnOne) {
  for (const CageCase& c : cages_to_share_out()) {
    SCOPED_TRACE(c.label);
    const JoinedBody j = joined_body(c.cage);
    ASSERT_FALSE(j.body.IsNull());
    // The sheet's many grids and the box's many edges.
    ASSERT_GT(std::max(j.patches.size(), j.joined.edges.size()), 2u * 256) << "too few to share out";
    const kernel::KnownMeshPtr one = kernel::form_known_mesh(j.body, j.patches, &j.joined, kernel::FormThreads::one);
    const kernel::KnownMeshPtr many = kernel::form_known_mesh(j.body, j.patches, &j.joined, kernel::FormThreads::all);
    ASSERT_TRUE(one && many);
    expect_same_known_mesh(*one, *many, /*with_edges=*/false);
  }
}

}  // namespace
}  // namespace korvel
