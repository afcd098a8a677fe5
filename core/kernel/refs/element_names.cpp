// The names of picked elements, and the elements a stored name means.
#include "kernel/occt_refs.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/base/geometry.h"
#include "kernel/base/tolerances.h"
#include "kernel/naming/registry.h"
#include "kernel/refs/pick_geometry.h"
#include "kernel/runtime/guard.h"

using namespace korvel::kernel;

namespace {

using korvel::kernel::NameMap;
using korvel::tolerance::kPick;

// The element of that kind the dress-ups resolve p to (see resolve_refs): the nearest, when it lies within the
// pick distance.
std::optional<TopoDS_Shape> element_at(const TopTools_IndexedMapOfShape& map, const gp_Pnt& p) {
  const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
  std::optional<TopoDS_Shape> best;
  double best_dist = std::numeric_limits<double>::max();
  for (int i = 1; i <= map.Extent(); ++i) {
    if (is_degenerated(map(i))) continue;
    const auto hit = distance_to(v, map(i), false);
    if (hit && hit->dist < best_dist) {
      best_dist = hit->dist;
      best = map(i);
    }
  }
  if (!best || best_dist > kPick) return std::nullopt;
  return best;
}

TopTools_IndexedDataMapOfShapeListOfShape face_ancestors(const TopoDS_Shape& body, TopAbs_ShapeEnum kind) {
  TopTools_IndexedDataMapOfShapeListOfShape ancestors;
  if (kind != TopAbs_FACE) TopExp::MapShapesAndAncestors(body, kind, TopAbs_FACE, ancestors);
  return ancestors;
}

// How far a point of a face lies from the face's boundary.
double margin(const TopoDS_Face& f, const gp_Pnt& p) {
  const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
  double best = std::numeric_limits<double>::max();
  for (TopExp_Explorer e(f, TopAbs_EDGE); e.More(); e.Next())
    if (const auto hit = distance_to(v, e.Current(), false)) best = std::min(best, hit->dist);
  return best;
}

// Clear of the boundary by more than the pick distance, so the point still names this face after a small change.
constexpr double kInside = 2 * kPick;

// A place on an element: the point and its direction.
struct Place {
  gp_Pnt at;
  gp_Dir dir;
};

// Places on the face, best first: the one nearest `near` when it lies clear of the boundary, then samples of the
// face from the farthest from its boundary on. Each with its outward normal.
std::vector<Place> face_places(const TopoDS_Face& f, const gp_Pnt& near) {
  BRepAdaptor_Surface surf(f, Standard_True);
  auto place_at = [&](double u, double v) -> std::optional<Place> {
    gp_Pnt p;
    gp_Vec du, dv;
    surf.D1(u, v, p, du, dv);
    gp_Vec n = du.Crossed(dv);
    if (n.Magnitude() < 1e-12) return std::nullopt;
    gp_Dir normal(n);
    if (f.Orientation() == TopAbs_REVERSED) normal.Reverse();
    return Place{p, normal};
  };
  std::vector<Place> out;
  BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(near), f);
  if (d.IsDone() && d.NbSolution() > 0 && d.SupportTypeShape2(1) == BRepExtrema_IsInFace) {
    double u = 0, v = 0;
    d.ParOnFaceS2(1, u, v);
    if (margin(f, d.PointOnShape2(1)) > kInside)
      if (auto p = place_at(u, v)) out.push_back(*p);
  }
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(f, u0, u1, v0, v1);
  constexpr int kSteps = 8;
  std::vector<std::pair<double, Place>> samples;
  for (int i = 1; i < kSteps; ++i) {
    for (int j = 1; j < kSteps; ++j) {
      const gp_Pnt2d uv(u0 + (u1 - u0) * i / kSteps, v0 + (v1 - v0) * j / kSteps);
      if (BRepClass_FaceClassifier(f, uv, korvel::tolerance::kModelling).State() != TopAbs_IN) continue;
      if (auto p = place_at(uv.X(), uv.Y())) samples.emplace_back(margin(f, p->at), *p);
    }
  }
  std::stable_sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [m, p] : samples)
    if (m > 0) out.push_back(p);
  return out;
}

// Places on the edge: near `near` but clear of its ends, then its middle. Each with the line direction,
// circle axis or tangent there.
std::vector<Place> edge_places(const TopoDS_Edge& e, const gp_Pnt& near) {
  BRepAdaptor_Curve c(e);
  const double first = c.FirstParameter(), last = c.LastParameter();
  double t = 0.5 * (first + last);
  BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(near), e);
  if (d.IsDone() && d.NbSolution() > 0 && d.SupportTypeShape2(1) == BRepExtrema_IsOnEdge) d.ParOnEdgeS2(1, t);
  const double keep = 0.2 * (last - first);
  std::vector<Place> out;
  for (const double at : {std::clamp(t, first + keep, last - keep), 0.5 * (first + last)}) {
    gp_Pnt p;
    gp_Vec tangent;
    c.D1(at, p, tangent);
    if (c.GetType() == GeomAbs_Line) {
      out.push_back({p, c.Line().Direction()});
    } else if (c.GetType() == GeomAbs_Circle) {
      out.push_back({p, c.Circle().Axis().Direction()});
    } else if (tangent.Magnitude() >= 1e-12) {
      out.push_back({p, gp_Dir(tangent)});
    }
  }
  return out;
}

TopAbs_ShapeEnum name_kind(int kind) { return kind == 1 ? TopAbs_FACE : kind == 2 ? TopAbs_VERTEX : TopAbs_EDGE; }

// The place of a vertex: its point, with no direction of its own.
std::vector<Place> vertex_places(const TopoDS_Vertex& v) { return {{BRep_Tool::Pnt(v), gp_Dir(0, 0, 1)}}; }

// Whether two edges lie on one curve (one line, or one circle): the pieces of one edge another feature cut.
bool on_one_curve(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  if (a.ShapeType() != TopAbs_EDGE || b.ShapeType() != TopAbs_EDGE) return false;
  BRepAdaptor_Curve ca(TopoDS::Edge(a)), cb(TopoDS::Edge(b));
  if (ca.GetType() != cb.GetType()) return false;
  constexpr double kSame = 1e-6;
  if (ca.GetType() == GeomAbs_Line) {
    const gp_Lin la = ca.Line(), lb = cb.Line();
    return la.Direction().IsParallel(lb.Direction(), kSame) && la.Distance(lb.Location()) < kSame;
  }
  if (ca.GetType() == GeomAbs_Circle) {
    const gp_Circ qa = ca.Circle(), qb = cb.Circle();
    return qa.Location().Distance(qb.Location()) < kSame && std::abs(qa.Radius() - qb.Radius()) < kSame &&
           qa.Axis().Direction().IsParallel(qb.Axis().Direction(), kSame);
  }
  return false;
}

// A body's elements of one kind with their names, for the searches by name. An edge or a vertex is named by the
// faces it lies between, and two of them can lie between the same faces (a surface's free edges, the two edges
// where a flat meets a round shaft): where nothing tells them apart, neither is given that name, and a pick on one
// keeps its point alone. The pieces of one element an edit split keep the name they share: those of an edge lie on
// one line or circle, or along a face that is in pieces itself. Names are made only for the elements asked about:
// naming one element looks no further than the faces around it, since no two faces of a body share a name unless
// they are the pieces of one, and an element of the same name elsewhere lies along such pieces.
struct NamedElements {
  TopTools_IndexedMapOfShape map;
  TopTools_IndexedDataMapOfShapeListOfShape ancestors;
  const NameMap* names = nullptr;

  NamedElements(const NamedInput& body, TopAbs_ShapeEnum kind) : names(body.names.get()), kind_(kind), body_(body) {
    TopExp::MapShapes(body.shape, kind, map);
    if (names == nullptr) return;
    ancestors = face_ancestors(body.shape, kind);
    named_.resize(static_cast<std::size_t>(map.Extent()));
  }
  std::string name(const TopoDS_Shape& element) const {
    const int i = map.FindIndex(element);
    if (i == 0 || names == nullptr) return {};
    const std::string& n = named(i);
    if (n.empty() || kind_ == TopAbs_FACE) return n;
    std::vector<int> same{i};
    if (const TopTools_ListOfShape* around = ancestors.Seek(element))
      for (const TopoDS_Shape& f : *around)
        for (TopExp_Explorer e(f, kind_); e.More(); e.Next())
          if (const int j = map.FindIndex(e.Current());
              j != 0 && std::find(same.begin(), same.end(), j) == same.end() && named(j) == n)
            same.push_back(j);
    return pieces_of_one(same) ? n : std::string();
  }
  // The elements carrying the name, in map order; none when two carry it that are not the pieces of one.
  std::vector<TopoDS_Shape> carrying(const char* wanted) const {
    std::vector<TopoDS_Shape> out;
    if (names == nullptr || wanted == nullptr || *wanted == '\0') return out;
    std::vector<int> at;
    for (int i = 1; i <= map.Extent(); ++i)
      if (named(i) == wanted) at.push_back(i);
    if (kind_ != TopAbs_FACE && !pieces_of_one(at)) return out;
    for (const int i : at) out.push_back(map(i));
    return out;
  }

  // Whether the element lies along a face that is in pieces: the edges along it are pieces too.
  bool along_split_face(const TopoDS_Shape& element) const {
    if (const TopTools_ListOfShape* around = ancestors.Seek(element))
      for (const TopoDS_Shape& f : *around)
        if (const std::string* face = names->map.Seek(f); face && face_count(*face) > 1) return true;
    return false;
  }

 private:
  const std::string& named(int i) const {
    std::optional<std::string>& n = named_[static_cast<std::size_t>(i - 1)];
    if (!n) n = is_degenerated(map(i)) ? std::string() : element_name(map(i), *names, &ancestors);
    return *n;
  }

  // Whether the elements of one name are the pieces of one element.
  bool pieces_of_one(const std::vector<int>& at) const {
    for (std::size_t k = 1; k < at.size(); ++k)
      if (!along_split_face(map(at[k])) && !along_split_face(map(at[0])) && !on_one_curve(map(at[0]), map(at[k])))
        return false;
    return true;
  }

  int face_count(const std::string& name) const {
    if (!faces_counted_) {
      TopTools_IndexedMapOfShape all;
      TopExp::MapShapes(body_.shape, TopAbs_FACE, all);
      for (int f = 1; f <= all.Extent(); ++f)
        if (const std::string* n = names->map.Seek(all(f))) ++faces_named_[*n];
      faces_counted_ = true;
    }
    const auto it = faces_named_.find(name);
    return it == faces_named_.end() ? 0 : it->second;
  }

  TopAbs_ShapeEnum kind_;
  const NamedInput& body_;
  mutable std::vector<std::optional<std::string>> named_;  // by the map's index - 1, made when asked for
  mutable std::map<std::string, int> faces_named_;         // how many faces carry each name
  mutable bool faces_counted_ = false;
};

// Of the elements, the one nearest p when it lies within the pick distance.
std::optional<TopoDS_Shape> nearest_within_pick(const std::vector<TopoDS_Shape>& elements, const gp_Pnt& p) {
  const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
  std::optional<TopoDS_Shape> best;
  double best_dist = std::numeric_limits<double>::max();
  for (const TopoDS_Shape& s : elements) {
    const auto hit = distance_to(v, s, false);
    if (hit && hit->dist < best_dist) {
      best_dist = hit->dist;
      best = s;
    }
  }
  if (best_dist > kPick) return std::nullopt;
  return best;
}

}  // namespace

extern "C" int occt_element_name(int shape, int kind, const double p[3], char* out, int capacity) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const NamedElements elements(body, name_kind(kind));
    const auto element = element_at(elements.map, point(p));
    if (!element) return -1;
    const std::string name = elements.name(*element);
    if (capacity > 0 && out != nullptr) {
      const std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(capacity - 1));
      std::memcpy(out, name.data(), n);
      out[n] = '\0';
    }
    return static_cast<int>(name.size());
  });
}

extern "C" int occt_named_face_count(int shape, int* faces) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(body.shape, TopAbs_FACE, map);
    if (faces != nullptr) *faces = map.Extent();
    int named = 0;
    for (int i = 1; i <= map.Extent(); ++i)
      if (body.names && !element_name(map(i), *body.names, nullptr).empty()) ++named;
    return named;
  });
}

extern "C" int occt_distinct_face_names(int shape) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    if (!body.names) return 0;
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(body.shape, TopAbs_FACE, map);
    std::set<std::string> names;
    for (int i = 1; i <= map.Extent(); ++i)
      if (const std::string* name = body.names->map.Seek(map(i))) names.insert(*name);
    return static_cast<int>(names.size());
  });
}

extern "C" int occt_find_named(int shape, int kind, const char* name, const double near[3], double out_p[3],
                               double out_d[3], int* count) {
  if (count != nullptr) *count = 0;
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const TopAbs_ShapeEnum k = name_kind(kind);
    const NamedElements elements(body, k);
    const std::vector<TopoDS_Shape> carrying = elements.carrying(name);
    if (count != nullptr) *count = static_cast<int>(carrying.size());
    const gp_Pnt target = point(near);
    std::optional<TopoDS_Shape> meant;
    if (carrying.size() == 1)
      meant = carrying.front();
    else if (carrying.size() > 1)
      meant = nearest_within_pick(carrying, target);
    if (!meant) return 0;
    const std::vector<Place> places = k == TopAbs_FACE     ? face_places(TopoDS::Face(*meant), target)
                                      : k == TopAbs_VERTEX ? vertex_places(TopoDS::Vertex(*meant))
                                                           : edge_places(TopoDS::Edge(*meant), target);
    // The first place the body resolves to this very element: a point on a narrow face or a short edge may
    // lie nearer to a neighbour.
    for (const Place& place : places) {
      const auto at = element_at(elements.map, place.at);
      if (!at || !at->IsSame(*meant)) continue;
      write3(out_p, place.at.XYZ());
      write3(out_d, k == TopAbs_VERTEX ? gp_XYZ(0, 0, 0) : place.dir.XYZ());
      return 1;
    }
    return 0;
  });
}

namespace {

// Whether two faces lie on one surface: one plane (facing the same way), or one cylinder.
bool on_one_surface(const TopoDS_Face& a, const TopoDS_Face& b) {
  BRepAdaptor_Surface sa(a, Standard_True), sb(b, Standard_True);
  if (sa.GetType() != sb.GetType()) return false;
  constexpr double kSame = 1e-6;
  if (sa.GetType() == GeomAbs_Plane) {
    const gp_Pln pa = sa.Plane(), pb = sb.Plane();
    return outward_normal(sa, a).Dot(outward_normal(sb, b)) > 1 - 1e-9 && pa.Distance(pb.Location()) < kSame;
  }
  if (sa.GetType() == GeomAbs_Cylinder) {
    const gp_Cylinder ca = sa.Cylinder(), cb = sb.Cylinder();
    const gp_Lin axis(ca.Axis());
    return ca.Axis().Direction().IsParallel(cb.Axis().Direction(), kSame) && axis.Distance(cb.Location()) < kSame &&
           std::abs(ca.Radius() - cb.Radius()) < kSame;
  }
  return false;
}

}  // namespace

extern "C" int occt_named_on_one_surface(int shape, const char* name, const double near[3], double out_p[3],
                                         double out_d[3]) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const NamedElements elements(body, TopAbs_FACE);
    const std::vector<TopoDS_Shape> pieces = elements.carrying(name);
    if (pieces.size() < 2) return 0;
    for (std::size_t k = 1; k < pieces.size(); ++k)
      if (!on_one_surface(TopoDS::Face(pieces[0]), TopoDS::Face(pieces[k]))) return 0;
    const gp_Pnt target = point(near);
    const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(target);
    std::optional<TopoDS_Shape> nearest;
    double best = std::numeric_limits<double>::max();
    for (const TopoDS_Shape& piece : pieces)
      if (const auto hit = distance_to(v, piece, false); hit && hit->dist < best) {
        best = hit->dist;
        nearest = piece;
      }
    if (!nearest) return 0;
    for (const Place& place : face_places(TopoDS::Face(*nearest), target)) {
      const auto at = element_at(elements.map, place.at);
      if (!at || !at->IsSame(*nearest)) continue;
      write3(out_p, place.at.XYZ());
      write3(out_d, place.dir.XYZ());
      return 1;
    }
    return 0;
  });
}

extern "C" int occt_named_near(int shape, int kind, const char* name, const double p[3]) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const NamedElements elements(body, name_kind(kind));
    return nearest_within_pick(elements.carrying(name), point(p)) ? 1 : 0;
  });
}

extern "C" int occt_names_given_twice(int shape, char* out, int capacity) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    std::set<std::string> twice;
    for (const TopAbs_ShapeEnum kind : {TopAbs_EDGE, TopAbs_VERTEX}) {
      const NamedElements elements(body, kind);
      std::map<std::string, std::vector<TopoDS_Shape>> carried;
      for (int i = 1; i <= elements.map.Extent(); ++i)
        if (const std::string n = elements.name(elements.map(i)); !n.empty()) carried[n].push_back(elements.map(i));
      for (const auto& [name, all] : carried)
        for (std::size_t k = 1; k < all.size(); ++k)
          if (!on_one_curve(all[0], all[k]) && !elements.along_split_face(all[0]) && !elements.along_split_face(all[k]))
            twice.insert(name);
    }
    std::string text;
    for (const std::string& name : twice) text += (text.empty() ? "" : "\n") + name;
    if (capacity > 0 && out != nullptr) {
      const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
      std::memcpy(out, text.data(), n);
      out[n] = '\0';
    }
    return static_cast<int>(text.size());
  });
}
