// The model edge behind each drawn polyline: the algorithm's own stretches of every edge, matched to the drawn
// lines by their ends, and named by the body that holds the edge.
#include "kernel/exchange/line_sources.h"

#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <HLRAlgo_EdgeIterator.hxx>
#include <HLRBRep_Curve.hxx>
#include <HLRBRep_EdgeData.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace korvel::kernel {
namespace {

// How far (model mm) the point at a stretch's end may lie from a corner of its edge and still be that corner.
constexpr double kCornerReach = 1e-6;

// One stretch of an edge of the algorithm's data that is visible, or hidden, from end to end: each is drawn as
// one line, among the visible or the hidden ones.
struct Stretch {
  int edge = 0;  // index in the data
  bool visible = true;
  double from = 0, to = 0;  // parameters on the projected curve
  gp_Pnt2d a, b;
};

// Whether the stretch is drawn as a point: an edge seen end on (a cylinder's seam along the view) draws nothing,
// and must not be taken for a closed line through its point.
bool seen_end_on(const HLRBRep_Curve& curve, double from, double to, double tolerance) {
  const gp_Pnt2d a = curve.Value(from);
  for (const double t : {0.25, 0.5, 0.75, 1.0})
    if (curve.Value(from + t * (to - from)).Distance(a) > tolerance) return false;
  return true;
}

std::vector<Stretch> stretches(HLRBRep_Data& data, double tolerance) {
  std::vector<Stretch> out;
  HLRBRep_Array1OfEData& edges = data.EDataArray();
  for (int i = 1; i <= data.NbEdges(); ++i) {
    HLRBRep_EdgeData& ed = edges.ChangeValue(i);
    // Edges between faces that meet smoothly to a higher order (a cylinder's seam) are never drawn.
    if (ed.RgNLine()) continue;
    const HLRBRep_Curve& curve = ed.Geometry();
    HLRAlgo_EdgeIterator it;
    double from = 0, to = 0;
    Standard_ShortReal tol_from = 0, tol_to = 0;
    for (it.InitVisible(ed.Status()); it.MoreVisible(); it.NextVisible()) {
      it.Visible(from, tol_from, to, tol_to);
      if (!seen_end_on(curve, from, to, tolerance))
        out.push_back({i, true, from, to, curve.Value(from), curve.Value(to)});
    }
    for (it.InitHidden(ed.Status()); it.MoreHidden(); it.NextHidden()) {
      it.Hidden(from, tol_from, to, tol_to);
      if (!seen_end_on(curve, from, to, tolerance))
        out.push_back({i, false, from, to, curve.Value(from), curve.Value(to)});
    }
  }
  return out;
}

double distance_to_polyline(const gp_Pnt2d& p, const std::vector<float>& xy) {
  double best = HUGE_VAL;
  const std::size_t n = xy.size() / 2;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * i + 2], by = xy[2 * i + 3];
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.X() - ax) * dx + (p.Y() - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(p.X() - (ax + t * dx), p.Y() - (ay + t * dy)));
  }
  return best;
}

// The edges and corners of one body with their names. A name two elements of the body share is blanked: it
// cannot tell which of them was meant.
struct BodyElements {
  TopTools_IndexedMapOfShape edges, corners;
  std::vector<std::string> edge_names, corner_names;                 // by map index - 1
  std::unordered_map<const Geom_Curve*, std::vector<int>> by_curve;  // edge indices
};

void name_elements(const NamedInput& body, TopAbs_ShapeEnum kind, TopTools_IndexedMapOfShape& map,
                   std::vector<std::string>& names) {
  TopExp::MapShapes(body.shape, kind, map);
  names.assign(static_cast<std::size_t>(map.Extent()), std::string());
  if (!body.names) return;
  TopTools_IndexedDataMapOfShapeListOfShape faces;
  TopExp::MapShapesAndAncestors(body.shape, kind, TopAbs_FACE, faces);
  std::unordered_map<std::string, int> uses;
  for (int i = 1; i <= map.Extent(); ++i) {
    if (kind == TopAbs_EDGE && BRep_Tool::Degenerated(TopoDS::Edge(map(i)))) continue;
    std::string& name = names[static_cast<std::size_t>(i - 1)];
    name = element_name(map(i), *body.names, &faces);
    if (!name.empty()) ++uses[name];
  }
  for (std::string& name : names)
    if (!name.empty() && uses[name] > 1) name.clear();
}

BodyElements body_elements(const NamedInput& body) {
  BodyElements out;
  name_elements(body, TopAbs_EDGE, out.edges, out.edge_names);
  name_elements(body, TopAbs_VERTEX, out.corners, out.corner_names);
  for (int i = 1; i <= out.edges.Extent(); ++i) {
    TopLoc_Location loc;
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(out.edges(i)), loc, first, last);
    if (!curve.IsNull()) out.by_curve[curve.get()].push_back(i);
  }
  return out;
}

// The index of the body's edge that a drawn edge is: itself, or the one edge it is a piece of. The algorithm cuts
// the edges of a face it finds a silhouette on where the silhouette meets them, keeping their curve: such a piece
// lies on the same curve, within the range of the edge it came from. 0 when none is.
int edge_index(const BodyElements& named, const TopoDS_Edge& edge) {
  if (const int i = named.edges.FindIndex(edge)) return i;
  TopLoc_Location loc;
  double first = 0, last = 0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, loc, first, last);
  if (curve.IsNull()) return 0;
  const auto it = named.by_curve.find(curve.get());
  if (it == named.by_curve.end()) return 0;
  int found = 0;
  for (const int i : it->second) {
    TopLoc_Location at;
    double from = 0, to = 0;
    BRep_Tool::Curve(TopoDS::Edge(named.edges(i)), at, from, to);
    const double slack = 1e-9 * std::max(1.0, std::abs(to - from));
    if (!(at == loc) || std::min(first, last) < std::min(from, to) - slack ||
        std::max(first, last) > std::max(from, to) + slack)
      continue;
    if (found != 0) return 0;  // two edges of the body on one curve hold it: neither is known to be meant
    found = i;
  }
  return found;
}

// The corner of the edge lying at p, when one does.
std::optional<TopoDS_Vertex> corner_at(const TopoDS_Edge& edge, const gp_Pnt& p) {
  for (TopExp_Explorer ex(edge, TopAbs_VERTEX); ex.More(); ex.Next()) {
    const TopoDS_Vertex& v = TopoDS::Vertex(ex.Current());
    if (BRep_Tool::Pnt(v).Distance(p) <= BRep_Tool::Tolerance(v) + kCornerReach) return v;
  }
  return std::nullopt;
}

struct Match {
  std::size_t stretch = 0;
  bool reversed = false;  // the line runs from the stretch's end to its start
};

// The stretches whose ends are the line's, drawn as the line was.
std::vector<Match> matching(const DrawnLine& line, const std::vector<Stretch>& all,
                            const std::vector<std::pair<double, std::size_t>>& by_x, double tolerance) {
  std::vector<Match> out;
  auto it = std::lower_bound(by_x.begin(), by_x.end(), std::make_pair(line.first.X() - tolerance, std::size_t{0}));
  for (; it != by_x.end() && it->first <= line.first.X() + tolerance; ++it) {
    const Stretch& s = all[it->second];
    if (s.visible != line.visible) continue;
    const bool forward = s.a.Distance(line.first) <= tolerance && s.b.Distance(line.last) <= tolerance;
    const bool backward = s.b.Distance(line.first) <= tolerance && s.a.Distance(line.last) <= tolerance;
    if (!forward && !backward) continue;
    const Match m{it->second, !forward};
    // a stretch listed under both its ends (a closed one, or one whose ends share an x) is found twice
    if (std::none_of(out.begin(), out.end(), [&](const Match& o) { return o.stretch == m.stretch; })) out.push_back(m);
  }
  return out;
}

}  // namespace

std::vector<LineSource> line_sources(HLRBRep_Data& data, const std::vector<DrawnLine>& lines,
                                     const std::vector<NamedInput>& bodies, double tolerance, double mid_tolerance) {
  std::vector<LineSource> out(lines.size());
  if (lines.empty() || bodies.empty()) return out;
  const std::vector<Stretch> all = stretches(data, tolerance);
  std::vector<std::pair<double, std::size_t>> by_x;
  by_x.reserve(2 * all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    by_x.emplace_back(all[i].a.X(), i);
    by_x.emplace_back(all[i].b.X(), i);
  }
  std::sort(by_x.begin(), by_x.end());
  std::vector<std::optional<BodyElements>> elements(bodies.size());
  auto elements_of = [&](std::size_t b) -> const BodyElements& {
    if (!elements[b]) elements[b] = body_elements(bodies[b]);
    return *elements[b];
  };

  for (std::size_t l = 0; l < lines.size(); ++l) {
    const DrawnLine& line = lines[l];
    std::vector<Match> found = matching(line, all, by_x, tolerance);
    // Ends shared by several stretches (an arc and its chord): the line runs through the middle of its own.
    std::erase_if(found, [&](const Match& m) {
      const Stretch& s = all[m.stretch];
      const gp_Pnt2d mid = data.EDataArray().Value(s.edge).Geometry().Value(0.5 * (s.from + s.to));
      return distance_to_polyline(mid, *line.xy) > mid_tolerance;
    });
    if (found.empty()) continue;
    // The body and the edge of it each stretch was drawn from.
    std::optional<std::pair<std::size_t, int>> source;
    bool shared = false;
    for (const Match& m : found) {
      const TopoDS_Edge& drawn = data.EDataArray().Value(all[m.stretch].edge).Geometry().GetCurve().Edge();
      std::optional<std::pair<std::size_t, int>> of;
      for (std::size_t b = 0; b < bodies.size() && !of; ++b)
        if (const int i = edge_index(elements_of(b), drawn)) of = std::pair(b, i);
      // Two edges of the model drawn as one line (one in front of the other): either could be meant.
      if (!of || (source && *source != *of)) shared = true;
      source = of;
    }
    if (shared || !source) continue;
    const auto [b, index] = *source;
    const BodyElements& named = elements_of(b);
    const TopoDS_Edge& edge = TopoDS::Edge(named.edges(index));
    LineSource& src = out[l];
    src.body = static_cast<int>(b);
    src.edge = named.edge_names[static_cast<std::size_t>(index - 1)];
    const Stretch& s = all[found.front().stretch];
    const HLRBRep_Curve& curve = data.EDataArray().Value(s.edge).Geometry();
    const bool reversed = found.front().reversed;
    for (const auto& [param, name] : {std::pair<double, std::string*>{reversed ? s.to : s.from, &src.start},
                                      std::pair<double, std::string*>{reversed ? s.from : s.to, &src.end}}) {
      // the stretch's ends are parameters of the model curve itself: mapped through Parameter3d, an edge seen
      // at a slant (any edge of an iso view) put its end corner past the edge's end, and left it unnamed
      const auto corner = corner_at(edge, curve.Value3D(param));
      if (!corner) continue;
      const int c = named.corners.FindIndex(*corner);
      if (c > 0) *name = named.corner_names[static_cast<std::size_t>(c - 1)];
    }
  }
  return out;
}

}  // namespace korvel::kernel
