// A form body's known display mesh and measures: its faces matched to the grids it was made of, and its edges to the
// border spans they run along, read from the joiner's record or from the edges' parameter curves.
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
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

#include "kernel/base/large_buffer.h"
#include "kernel/base/tolerances.h"
#include "kernel/form/form_display_mesh.h"
#include "kernel/form/form_grid.h"
#include "kernel/form/form_measures.h"

namespace korvel::kernel {
namespace {

using namespace form_grid;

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

using namespace form_grid;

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
  known->box = form_box(grids);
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
  known->mass = form_measures(grids, apex, threads);
  known->deflected = form_display_mesh(std::move(store), std::move(grids), std::move(edges), threads);
  return known;
}

}  // namespace korvel::kernel
