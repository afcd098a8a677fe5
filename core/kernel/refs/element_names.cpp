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
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/base/geometry.h"
#include "kernel/base/tolerances.h"
#include "kernel/naming/name_reading.h"
#include "kernel/naming/names.h"
#include "kernel/naming/registry.h"
#include "kernel/refs/pick_geometry.h"
#include "kernel/runtime/guard.h"

using namespace korvel::kernel;

namespace {

using korvel::kernel::NameMap;
using korvel::tolerance::kPick;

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

// Whether an edge is one a pick can mean: one the display draws. A seam (an edge that closes a face on itself) and a
// degenerated edge draw no line, and a point on one lies on the round edge it crosses, or on nothing.
bool drawn(const TopoDS_Shape& element, const TopTools_IndexedDataMapOfShapeListOfShape& faces_of) {
  if (element.ShapeType() != TopAbs_EDGE) return true;
  const TopoDS_Edge& e = TopoDS::Edge(element);
  if (BRep_Tool::Degenerated(e) || !BRep_Tool::IsGeometric(e)) return false;
  if (const TopTools_ListOfShape* around = faces_of.Seek(e))
    for (const TopoDS_Shape& f : *around)
      if (BRep_Tool::IsClosed(e, TopoDS::Face(f))) return false;
  return true;
}

// Whether a face turns all the way round its axis (a round surface spanning the whole turn, whatever a cut took out of
// it elsewhere).
bool whole_turn(const TopoDS_Face& f) {
  BRepAdaptor_Surface s(f, Standard_False);
  switch (s.GetType()) {
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
    case GeomAbs_Sphere:
    case GeomAbs_Torus:
    case GeomAbs_SurfaceOfRevolution:
      break;
    default:
      return false;
  }
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  BRepTools::UVBounds(f, u0, u1, v0, v1);
  return u1 - u0 > 2 * std::numbers::pi - 1e-6;
}

// Whether an edge is a piece of a round that a face turning all the way round runs along: the rest of that round a
// cut took away, or made other pieces of.
bool piece_of_a_round(const TopoDS_Edge& e, const TopTools_ListOfShape& faces) {
  if (BRep_Tool::IsClosed(e)) return false;
  if (BRepAdaptor_Curve(e).GetType() != GeomAbs_Circle) return false;
  for (const TopoDS_Shape& f : faces)
    if (whole_turn(TopoDS::Face(f))) return true;
  return false;
}

using Label = std::set<std::string>;

// What tells each member of a group apart: what it touches that not every member touches (`touches`, by member).
// Empty for a member that nothing tells apart (its label is empty, or another member's is the same).
std::vector<std::string> told_apart(const std::vector<Label>& touches, bool alone_labelled) {
  std::vector<Label> labels = touches;
  if (touches.size() > 1) {
    Label common = touches.front();
    for (const Label& t : touches) {
      Label both;
      std::set_intersection(common.begin(), common.end(), t.begin(), t.end(), std::inserter(both, both.begin()));
      common = std::move(both);
    }
    for (Label& l : labels)
      for (const std::string& c : common) l.erase(c);
  } else if (!alone_labelled) {
    return {std::string()};
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const bool twin = std::count(labels.begin(), labels.end(), labels[i]) > 1;
    if (labels[i].empty() || twin) {
      out.emplace_back();
      continue;
    }
    std::string text;
    for (const std::string& n : labels[i]) text += (text.empty() ? "" : "|") + n;
    out.push_back(text);
  }
  return out;
}

// A body's elements of one kind with the names they carry, no two of one body carrying one name. A face carries the
// name its builders gave it where no other face of the body has it; the pieces of a face an edit split (faces of one
// name) are told apart by the faces each touches that not every piece touches, "e1:end[e2:side:r2]". An edge or a
// vertex is named by the faces it lies between; edges between the same faces are told apart by the faces at their
// ends that not both touch, "<e1:end|e1:side:ca>[e2:side:r1|e1:side:cb]", and so is a piece of a round along a face
// that turns all the way round (what a cut left of a boss's rim) even alone: it is one of several, or was. An edge with
// a name of its own (a profile's or a wire's) carries it where no other element of the body has it; pieces of one are
// told apart by the names at their ends that not all of them touch, "c3[c4]". Where that
// tells two apart in nothing (two pieces that touch the same faces), neither carries a name: a pick on one keeps its
// point alone, and no name is ever stored that two elements would carry. Each element keeps, as its base, the name
// it had before it was told apart or withheld: an older build gave that to all of them alike, and a name it stored
// finds them by it. Edges the display draws no line for carry no name and are no element a pick means.
// Names are made only for the elements asked about, each looking no further than the faces around it.
class BodyNames {
 public:
  BodyNames(const NamedInput& body, TopAbs_ShapeEnum kind) : names_(body.names.get()), body_(body.shape), kind_(kind) {
    TopExp::MapShapes(body.shape, kind, map);
    TopExp::MapShapes(body.shape, TopAbs_FACE, faces_);
    TopExp::MapShapesAndAncestors(body.shape, TopAbs_EDGE, TopAbs_FACE, edge_faces_);
    if (kind == TopAbs_VERTEX || kind == TopAbs_EDGE)
      TopExp::MapShapesAndAncestors(body.shape, TopAbs_VERTEX, TopAbs_FACE, vertex_faces_);
    named_.resize(static_cast<std::size_t>(map.Extent()));
    face_named_.resize(static_cast<std::size_t>(faces_.Extent()));
  }

  TopTools_IndexedMapOfShape map;  // the elements of the kind, in TopExp::MapShapes order

  // Whether a pick can mean the element at index i (from 1).
  bool pickable(int i) const { return drawn(map(i), edge_faces_); }
  // The element's name, "" for none; and its base.
  const std::string& name(int i) const { return named(i).name; }
  const std::string& base(int i) const { return named(i).base; }
  std::string name(const TopoDS_Shape& element) const {
    const int i = map.FindIndex(element);
    return i == 0 ? std::string() : name(i);
  }

 private:
  struct Named {
    std::string name, base;
  };

  const Named& named(int i) const {
    std::optional<Named>& n = named_[static_cast<std::size_t>(i - 1)];
    if (!n)
      n = names_ == nullptr || !pickable(i) ? Named{}
          : kind_ == TopAbs_FACE            ? face(faces_.FindIndex(map(i)))
                                            : between_faces(i);
    return *n;
  }

  // The faces' names, made unique: a face's own, or its piece's.
  const Named& face(int f) const {
    std::optional<Named>& n = face_named_[static_cast<std::size_t>(f - 1)];
    if (n) return *n;
    const std::string base = own(faces_(f));
    const std::vector<int>& pieces = faces_named(base);
    if (base.empty() || pieces.size() < 2) {
      n = Named{base, base};
      return *n;
    }
    std::vector<Label> touches;
    for (const int g : pieces) touches.push_back(neighbours(g, base));
    const std::vector<std::string> labels = told_apart(touches, false);
    for (std::size_t k = 0; k < pieces.size(); ++k)
      face_named_[static_cast<std::size_t>(pieces[k] - 1)] =
          Named{labels[k].empty() ? std::string() : base + "[" + labels[k] + "]", base};
    return *n;
  }

  std::string own(const TopoDS_Shape& s) const {
    const std::string* n = names_->map.Seek(s);
    return n == nullptr ? std::string() : *n;
  }

  // The faces whose own name is `base`, by index.
  const std::vector<int>& faces_named(const std::string& base) const {
    if (!by_name_) {
      by_name_.emplace();
      for (int f = 1; f <= faces_.Extent(); ++f) (*by_name_)[own(faces_(f))].push_back(f);
    }
    return (*by_name_)[base];
  }

  // The own names of the faces that share an edge with face f, but for its own name.
  Label neighbours(int f, const std::string& base) const {
    Label out;
    for (TopExp_Explorer e(faces_(f), TopAbs_EDGE); e.More(); e.Next())
      if (const TopTools_ListOfShape* around = edge_faces_.Seek(e.Current()))
        for (const TopoDS_Shape& g : *around)
          if (const std::string n = own(g); !n.empty() && n != base) out.insert(n);
    return out;
  }

  // The faces an edge or a vertex lies between, by index, sorted.
  std::vector<int> faces_around(const TopoDS_Shape& element) const {
    std::vector<int> out;
    const TopTools_ListOfShape* around =
        element.ShapeType() == TopAbs_EDGE ? edge_faces_.Seek(element) : vertex_faces_.Seek(element);
    if (around != nullptr)
      for (const TopoDS_Shape& f : *around) out.push_back(faces_.FindIndex(f));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // An edge's or a vertex's name: its own (a profile's edge), or the faces it lies between, told apart from another
  // between the same faces.
  Named between_faces(int i) const {
    const TopoDS_Shape& element = map(i);
    if (const std::string own_name = own(element); !own_name.empty()) return own_named(i, own_name);
    const std::vector<int> around = faces_around(element);
    if (around.empty()) return {};
    std::vector<std::string> names, bases;
    bool whole = true;
    for (const int f : around) {
      const Named& n = face(f);
      if (n.base.empty()) return {};
      whole = whole && !n.name.empty();
      names.push_back(n.name);
      bases.push_back(n.base);
    }
    const std::string base = korvel::name_of::between(bases);
    if (!whole) return {std::string(), base};
    const std::string name = korvel::name_of::between(names);
    // The others between the same faces: they bound the first of them too.
    std::vector<int> group;
    for (TopExp_Explorer e(faces_(around.front()), kind_); e.More(); e.Next())
      if (const int j = map.FindIndex(e.Current()); j != 0 && std::find(group.begin(), group.end(), j) == group.end() &&
                                                    pickable(j) && faces_around(map(j)) == around)
        group.push_back(j);
    if (std::find(group.begin(), group.end(), i) == group.end()) group.push_back(i);
    std::sort(group.begin(), group.end());
    const bool round_piece =
        kind_ == TopAbs_EDGE && piece_of_a_round(TopoDS::Edge(element), *edge_faces_.Seek(element));
    if (group.size() == 1 && !round_piece) return {name, base};
    if (kind_ != TopAbs_EDGE) return {std::string(), base};
    std::vector<Label> touches;
    for (const int j : group) touches.push_back(end_faces(map(j), around));
    return member_of(i, group, told_apart(touches, round_piece), name, base);
  }

  // Member i of `group` named after what tells it apart from the others (`labels`, by member), or carrying none.
  static Named member_of(int i, const std::vector<int>& group, const std::vector<std::string>& labels,
                         const std::string& name, const std::string& base) {
    const std::string& label =
        labels[static_cast<std::size_t>(std::find(group.begin(), group.end(), i) - group.begin())];
    return {label.empty() ? std::string() : name + "[" + label + "]", base};
  }

  // An element's own name where no other element of the body carries it. Where others do (a profile's edge a cut
  // split, two wires' edges of one name brought together), each is told apart by the names at its ends that not
  // every one of them touches, or carries none.
  Named own_named(int i, const std::string& own_name) const {
    const std::vector<int>& group = elements_named(own_name);
    if (group.size() < 2) return {own_name, own_name};
    if (kind_ != TopAbs_EDGE) return {std::string(), own_name};
    std::vector<Label> touches;
    for (const int j : group) touches.push_back(names_at_ends(map(j), own_name));
    return member_of(i, group, told_apart(touches, false), own_name, own_name);
  }

  // The elements a pick can mean whose own name is `name`, by index, sorted.
  const std::vector<int>& elements_named(const std::string& name) const {
    if (!by_own_name_) {
      by_own_name_.emplace();
      for (int j = 1; j <= map.Extent(); ++j)
        if (const std::string n = own(map(j)); !n.empty() && pickable(j)) (*by_own_name_)[n].push_back(j);
    }
    return (*by_own_name_)[name];
  }

  // The own names at an edge's ends: of the faces there that it does not bound, and of the other edges there, but
  // for `base`.
  Label names_at_ends(const TopoDS_Shape& edge, const std::string& base) const {
    Label out = end_faces(edge, faces_around(edge));
    if (!edges_at_) {
      edges_at_.emplace();
      TopExp::MapShapesAndAncestors(body_, TopAbs_VERTEX, TopAbs_EDGE, *edges_at_);
    }
    for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More(); v.Next())
      if (const TopTools_ListOfShape* around = edges_at_->Seek(v.Current()))
        for (const TopoDS_Shape& e : *around)
          if (const std::string n = own(e); !n.empty() && n != base && !e.IsSame(edge)) out.insert(n);
    return out;
  }

  // The own names of the faces at an edge's ends but its own.
  Label end_faces(const TopoDS_Shape& edge, const std::vector<int>& own_faces) const {
    Label out;
    for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More(); v.Next())
      if (const TopTools_ListOfShape* around = vertex_faces_.Seek(v.Current()))
        for (const TopoDS_Shape& f : *around)
          if (const int k = faces_.FindIndex(f); std::find(own_faces.begin(), own_faces.end(), k) == own_faces.end())
            if (const std::string n = own(f); !n.empty()) out.insert(n);
    return out;
  }

  const NameMap* names_;
  TopoDS_Shape body_;
  TopAbs_ShapeEnum kind_;
  TopTools_IndexedMapOfShape faces_;
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces_, vertex_faces_;
  mutable std::vector<std::optional<Named>> named_;       // by the map's index - 1, made when asked for
  mutable std::vector<std::optional<Named>> face_named_;  // by the faces' index - 1
  mutable std::optional<std::map<std::string, std::vector<int>>> by_name_;      // each own name's faces
  mutable std::optional<std::map<std::string, std::vector<int>>> by_own_name_;  // each own name's elements
  mutable std::optional<TopTools_IndexedDataMapOfShapeListOfShape> edges_at_;   // each vertex's edges
};

// The element a pick's point means: the nearest one a pick can mean, when it lies within the pick distance (its index
// in names.map; 0 for none).
int element_at(const BodyNames& names, const gp_Pnt& p) {
  const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
  int best = 0;
  double best_dist = std::numeric_limits<double>::max();
  for (int i = 1; i <= names.map.Extent(); ++i) {
    if (!names.pickable(i)) continue;
    const auto hit = distance_to(v, names.map(i), false);
    if (hit && hit->dist < best_dist) {
      best_dist = hit->dist;
      best = i;
    }
  }
  return best_dist <= kPick ? best : 0;
}

// The elements a pick can mean within the pick distance of p, by index.
std::vector<int> elements_near(const BodyNames& names, const gp_Pnt& p) {
  const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
  std::vector<int> out;
  for (int i = 1; i <= names.map.Extent(); ++i)
    if (names.pickable(i))
      if (const auto hit = distance_to(v, names.map(i), false); hit && hit->dist <= kPick) out.push_back(i);
  return out;
}

// Whether the kernel's own resolution of a point (resolve_refs: the nearest edge or face, the first of those as near)
// takes p to the element at index i.
bool resolves_to(const TopTools_IndexedMapOfShape& map, const gp_Pnt& p, int i) {
  const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
  int best = 0;
  double best_dist = std::numeric_limits<double>::max();
  for (int k = 1; k <= map.Extent(); ++k) {
    if (is_degenerated(map(k))) continue;
    const auto hit = distance_to(v, map(k), false);
    if (hit && hit->dist < best_dist) {
      best_dist = hit->dist;
      best = k;
    }
  }
  return best == i && best_dist <= kPick;
}

// A point on the element at index i that the kernel resolves to it, near `near` where it can be, with the element's
// direction there (zeros for a vertex); none where no point of it does (a sliver).
std::optional<Place> place_on(const BodyNames& names, int i, const gp_Pnt& near) {
  const TopoDS_Shape& element = names.map(i);
  const TopAbs_ShapeEnum k = element.ShapeType();
  const std::vector<Place> places = k == TopAbs_FACE     ? face_places(TopoDS::Face(element), near)
                                    : k == TopAbs_VERTEX ? vertex_places(TopoDS::Vertex(element))
                                                         : edge_places(TopoDS::Edge(element), near);
  for (const Place& place : places)
    if (k == TopAbs_VERTEX || resolves_to(names.map, place.at, i)) return place;
  return std::nullopt;
}

// Which elements a stored name finds (korvel::NameMatch of the bindings).
enum class Match { exact = 0, pieces = 1, older_form = 2 };

bool finds(const BodyNames& names, int i, const char* wanted, Match how) {
  const std::string& name = names.name(i);
  switch (how) {
    case Match::exact:
      return name == wanted;
    case Match::pieces:
      return names.base(i) == wanted && name != wanted;
    case Match::older_form:
      return !name.empty() && korvel::name_of::whole_name_matches(wanted, name, korvel::name_of::Confirm::older_form);
  }
  return false;
}

// The elements a stored name finds, by index.
std::vector<int> found(const BodyNames& names, const char* wanted, Match how) {
  std::vector<int> out;
  if (wanted == nullptr || *wanted == '\0') return out;
  for (int i = 1; i <= names.map.Extent(); ++i)
    if (finds(names, i, wanted, how)) out.push_back(i);
  return out;
}

// Of the elements, the one nearest p when it lies within the pick distance; 0 for none.
int nearest_within_pick(const BodyNames& names, const std::vector<int>& elements, const gp_Pnt& p) {
  const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(p);
  int best = 0;
  double best_dist = std::numeric_limits<double>::max();
  for (const int i : elements) {
    const auto hit = distance_to(v, names.map(i), false);
    if (hit && hit->dist < best_dist) {
      best_dist = hit->dist;
      best = i;
    }
  }
  return best_dist <= kPick ? best : 0;
}

int copy_text(const std::string& text, char* out, int capacity) {
  if (capacity > 0 && out != nullptr) {
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(text.size());
}

}  // namespace

extern "C" int occt_element_name(int shape, int kind, const double p[3], char* out, int capacity) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const BodyNames names(body, name_kind(kind));
    const int at = element_at(names, point(p));
    if (at == 0) return -1;
    return copy_text(names.name(at), out, capacity);
  });
}

extern "C" int occt_element_at(int shape, int kind, const double p[3], char* out, int capacity, double out_p[3]) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const BodyNames names(body, name_kind(kind));
    const gp_Pnt target = point(p);
    const int at = element_at(names, target);
    if (at == 0) return -1;
    // The point itself where the kernel takes it to the element; else one that it does (a seam crossing the point).
    gp_Pnt on = target;
    if (name_kind(kind) != TopAbs_VERTEX && !resolves_to(names.map, target, at))
      if (const auto place = place_on(names, at, target)) on = place->at;
    write3(out_p, on.XYZ());
    return copy_text(names.name(at) + "\n" + names.base(at), out, capacity);
  });
}

extern "C" int occt_names_near(int shape, int kind, const double p[3], char* out, int capacity) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const BodyNames names(body, name_kind(kind));
    std::string text;
    for (const int i : elements_near(names, point(p))) text += (text.empty() ? "" : "\n") + names.name(i);
    return copy_text(text, out, capacity);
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

extern "C" int occt_find_named(int shape, int kind, const char* name, int how, const double near[3], double out_p[3],
                               double out_d[3], int* count) {
  if (count != nullptr) *count = 0;
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const BodyNames names(body, name_kind(kind));
    const std::vector<int> carrying = found(names, name, static_cast<Match>(how));
    if (count != nullptr) *count = static_cast<int>(carrying.size());
    const gp_Pnt target = point(near);
    const int meant = carrying.size() == 1 ? carrying.front() : nearest_within_pick(names, carrying, target);
    if (meant == 0) return 0;
    const auto place = place_on(names, meant, target);
    if (!place) return 0;
    write3(out_p, place->at.XYZ());
    write3(out_d, name_kind(kind) == TopAbs_VERTEX ? gp_XYZ(0, 0, 0) : place->dir.XYZ());
    return 1;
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
    const BodyNames names(body, TopAbs_FACE);
    const std::vector<int> pieces = found(names, name, Match::pieces);
    if (pieces.size() < 2) return 0;
    for (std::size_t k = 1; k < pieces.size(); ++k)
      if (!on_one_surface(TopoDS::Face(names.map(pieces[0])), TopoDS::Face(names.map(pieces[k])))) return 0;
    const gp_Pnt target = point(near);
    const TopoDS_Vertex v = BRepBuilderAPI_MakeVertex(target);
    int nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (const int piece : pieces)
      if (const auto hit = distance_to(v, names.map(piece), false); hit && hit->dist < best) {
        best = hit->dist;
        nearest = piece;
      }
    if (nearest == 0) return 0;
    const auto place = place_on(names, nearest, target);
    if (!place) return 0;
    write3(out_p, place->at.XYZ());
    write3(out_d, place->dir.XYZ());
    return 1;
  });
}

extern "C" int occt_named_near(int shape, int kind, const char* name, int how, const double p[3]) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const BodyNames names(body, name_kind(kind));
    return nearest_within_pick(names, found(names, name, static_cast<Match>(how)), point(p)) != 0 ? 1 : 0;
  });
}

extern "C" int occt_face_names(int shape, char* out, int capacity) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    const BodyNames names(body, TopAbs_FACE);
    std::set<std::string> seen;
    std::string text;
    for (int i = 1; i <= names.map.Extent(); ++i)
      if (const std::string& n = names.name(i); !n.empty() && seen.insert(n).second)
        text += (text.empty() ? "" : "\n") + n;
    return copy_text(text, out, capacity);
  });
}

extern "C" int occt_names_given_twice(int shape, char* out, int capacity) {
  return guarded(-1, [&] {
    NamedInput body;
    if (!registry_get_named(shape, body)) return -1;
    std::set<std::string> twice;
    for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) {
      const BodyNames names(body, kind);
      std::set<std::string> seen;
      for (int i = 1; i <= names.map.Extent(); ++i)
        if (const std::string& n = names.name(i); !n.empty() && !seen.insert(n).second) twice.insert(n);
    }
    std::string text;
    for (const std::string& name : twice) text += (text.empty() ? "" : "\n") + name;
    return copy_text(text, out, capacity);
  });
}
