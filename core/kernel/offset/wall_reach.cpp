// Where an inward wall meets itself across a body, and the wall's material built without the offset builder.
#include "kernel/offset/wall_reach.h"

#include <BOPAlgo_Alerts.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Curve2d.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffset_Analyse.hxx>
#include <BRepOffset_Interval.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapIteratorOfMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/boolean/boolean_ops.h"
#include "kernel/measure/shape_volume.h"
#include "kernel/naming/names.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

namespace {

// A face in the body's own orientation, and whether the shell keeps it.
struct BodyFace {
  TopoDS_Face face;
  bool kept;
};

std::vector<BodyFace> body_faces(const TopoDS_Shape& body, const TopTools_ListOfShape& removed) {
  TopTools_MapOfShape gone, seen;
  for (const TopoDS_Shape& f : removed) gone.Add(f);
  std::vector<BodyFace> out;
  for (TopExp_Explorer ex(body, TopAbs_FACE); ex.More(); ex.Next())
    if (seen.Add(ex.Current())) out.push_back({TopoDS::Face(ex.Current()), !gone.Contains(ex.Current())});
  return out;
}

// A flat face's normal out of the material. A plane on a left-handed frame (a mirrored body, a chamfer) has its
// surface normal opposite to its main direction.
gp_Dir outward_normal(const gp_Pln& plane, const TopoDS_Face& face) {
  gp_Dir out = plane.Axis().Direction();
  if (!plane.Position().Direct()) out.Reverse();
  if (face.Orientation() == TopAbs_REVERSED) out.Reverse();
  return out;
}

double face_area(const TopoDS_Shape& s) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(s, props);
  return props.Mass();
}

// Relative: the checks compare volumes of bodies that reach the model's size, built by different routes.
constexpr double kAgreement = 1e-6;

}  // namespace

bool volumes_agree(double a, double b, double scale) {
  return std::abs(a - b) <= kAgreement * std::max({std::abs(scale), std::abs(a), std::abs(b), 1e-9});
}

WallMeeting meeting_walls(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall) {
  struct Flat {
    TopoDS_Face face;
    bool kept;
    gp_Pnt origin;
    gp_Dir out;
    Bnd_Box box;
  };
  std::vector<Flat> flats;
  for (const BodyFace& f : body_faces(body, removed)) {
    BRepAdaptor_Surface surface(f.face, /*restriction=*/Standard_False);
    if (surface.GetType() != GeomAbs_Plane) continue;
    const gp_Pln plane = surface.Plane();
    Flat flat{f.face, f.kept, plane.Location(), outward_normal(plane, f.face), {}};
    BRepBndLib::Add(f.face, flat.box, /*useTriangulation=*/false);
    flats.push_back(flat);
  }
  WallMeeting best;
  // A body of thousands of flat faces (a mesh's solid) is left to the volume check: pairing them all
  // would cost more than the shell.
  if (flats.size() > 400) return best;
  for (std::size_t i = 0; i < flats.size(); ++i) {
    for (std::size_t j = i + 1; j < flats.size(); ++j) {
      const Flat& a = flats[i];
      const Flat& b = flats[j];
      if (!a.kept && !b.kept) continue;
      if (a.out.Dot(b.out) > -1 + 1e-9) continue;
      // b's plane lies behind a's, against a's outward normal, with the body's material next to both.
      const double width = gp_Vec(b.origin, a.origin).Dot(gp_Vec(a.out));
      if (!(width > 1e-9)) continue;
      const double limit = a.kept && b.kept ? width / 2 : width;
      if (wall < limit * (1 - 1e-7)) continue;
      if (best.width > 0 && limit >= best.limit) continue;
      // The two faces must face each other over some area, not only over their planes.
      Bnd_Box moved = b.box;
      gp_Trsf shift;
      shift.SetTranslation(gp_Vec(a.out) * width);
      moved = moved.Transformed(shift);
      if (moved.IsOut(a.box)) continue;
      const TopoDS_Shape over = BRepBuilderAPI_Transform(b.face, shift, /*copy=*/Standard_True).Shape();
      BRepAlgoAPI_Common common;
      build_pair(common, a.face, over);
      if (common.HasErrors() || !common.IsDone()) continue;
      if (face_area(common.Shape()) <= 1e-9 * std::max(1.0, width * width)) continue;
      best = {width, !(a.kept && b.kept), limit};
    }
  }
  return best;
}

namespace {

// Whether every nearest pair of points of faces i and j lies on the border of one face that meets both of them.
bool across_a_joining_face(const BRepExtrema_DistShapeShape& dist, const std::vector<TopTools_MapOfShape>& edges,
                           std::size_t i, std::size_t j) {
  const auto on_border = [&](const TopoDS_Shape& at, const TopTools_MapOfShape& border) {
    if (at.ShapeType() == TopAbs_EDGE) return border.Contains(at);
    if (at.ShapeType() != TopAbs_VERTEX) return false;
    for (TopTools_MapIteratorOfMapOfShape it(border); it.More(); it.Next())
      for (TopExp_Explorer v(it.Key(), TopAbs_VERTEX); v.More(); v.Next())
        if (v.Current().IsSame(at)) return true;
    return false;
  };
  const auto meets = [&](std::size_t a, std::size_t b) {
    for (TopTools_MapIteratorOfMapOfShape it(edges[a]); it.More(); it.Next())
      if (edges[b].Contains(it.Key())) return true;
    return false;
  };
  for (int n = 1; n <= dist.NbSolution(); ++n) {
    bool joined = false;
    for (std::size_t k = 0; k < edges.size() && !joined; ++k) {
      if (k == i || k == j || !meets(k, i) || !meets(k, j)) continue;
      joined = on_border(dist.SupportOnShape1(n), edges[k]) && on_border(dist.SupportOnShape2(n), edges[k]);
    }
    if (!joined) return false;
  }
  return dist.NbSolution() > 0;
}

}  // namespace

bool walls_may_meet(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall) {
  const std::vector<BodyFace> faces = body_faces(body, removed);
  // Pairing thousands of faces would cost more than any check: such a body is always checked.
  if (faces.size() > 400) return true;
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  std::vector<Bnd_Box> boxes(faces.size());
  std::vector<TopTools_MapOfShape> edges(faces.size()), corners(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    BRepBndLib::Add(faces[i].face, boxes[i], /*useTriangulation=*/false);
    for (TopExp_Explorer ex(faces[i].face, TopAbs_EDGE); ex.More(); ex.Next()) edges[i].Add(ex.Current());
    for (TopExp_Explorer ex(faces[i].face, TopAbs_VERTEX); ex.More(); ex.Next()) corners[i].Add(ex.Current());
  }
  for (std::size_t i = 0; i < faces.size(); ++i)
    for (std::size_t j = i; j < faces.size(); ++j) {
      if (!faces[i].kept && !faces[j].kept) continue;
      const double reach = (faces[i].kept && faces[j].kept ? 2 : 1) * wall * (1 + 1e-6) + 1e-7;
      if (i == j) {
        // A face curving round onto itself (a hole's wall seen across the hole) is the rounded faces' check.
        continue;
      }
      // Faces that meet at an edge or a corner (the blends round a rounded box's corner) are a zero distance
      // apart there: that is where they join, not a wall reaching across the body.
      bool adjacent = false;
      for (TopTools_MapIteratorOfMapOfShape it(edges[i]); it.More() && !adjacent; it.Next())
        adjacent = edges[j].Contains(it.Key());
      for (TopTools_MapIteratorOfMapOfShape it(corners[i]); it.More() && !adjacent; it.Next())
        adjacent = corners[j].Contains(it.Key());
      if (adjacent) continue;
      if (boxes[i].Distance(boxes[j]) > reach) continue;
      BRepExtrema_DistShapeShape dist(faces[i].face, faces[j].face);
      if (dist.IsDone() && dist.Value() > reach) continue;
      // A kept face comes near an open one only across a face that joins them (a chamfer or round at the rim of
      // the opening): its wall reaches the opening there as any wall at an opening does.
      if (dist.IsDone() && faces[i].kept != faces[j].kept && across_a_joining_face(dist, edges, i, j)) continue;
      return true;
    }
  return false;
}

bool normal_along(const TopoDS_Edge& edge, const TopoDS_Face& face, double t, gp_Dir& n) {
  const BRepAdaptor_Curve2d pcurve(edge, face);
  const gp_Pnt2d uv = pcurve.Value(t);
  BRepLProp_SLProps props(BRepAdaptor_Surface(face), uv.X(), uv.Y(), 1, 1e-9);
  if (!props.IsNormalDefined()) return false;
  n = props.Normal();
  if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
  return true;
}

double carried_wall_volume(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall) {
  constexpr double kMostCotangent = 6;  // faces within ten degrees of each other are a blend's, carried no further
  TopTools_MapOfShape open;
  for (const TopoDS_Shape& f : removed) open.Add(f);
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edge_faces);
  double sum = 0;
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edge_faces.FindKey(i));
    const TopTools_ListOfShape& faces = edge_faces(i);
    if (faces.Extent() != 2 || BRep_Tool::Degenerated(edge)) continue;
    const TopoDS_Face& a = TopoDS::Face(faces.First());
    const TopoDS_Face& b = TopoDS::Face(faces.Last());
    if (open.Contains(a) == open.Contains(b)) continue;
    double first = 0, last = 0;
    BRep_Tool::Range(edge, first, last);
    const double mid = 0.5 * (first + last);
    gp_Dir na, nb;
    if (!normal_along(edge, a, mid, na) || !normal_along(edge, b, mid, nb)) continue;
    const double angle = na.Angle(nb);
    if (!(angle < std::numbers::pi / 2)) continue;
    const double cotangent = std::min(kMostCotangent, std::cos(angle) / std::max(std::sin(angle), 1e-12));
    GProp_GProps length;
    BRepGProp::LinearProperties(edge, length);
    sum += length.Mass() * wall * wall / 2 * cotangent;
  }
  return sum;
}

bool wall_at_limit(const WallMeeting& m, double wall) {
  return m.width > 0 && std::abs(wall - m.limit) <= kAgreement * std::max(1.0, m.limit);
}

namespace {

bool analytic(const TopoDS_Face& f) {
  switch (BRepAdaptor_Surface(f, Standard_False).GetType()) {
    case GeomAbs_Plane:
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
    case GeomAbs_Sphere:
    case GeomAbs_Torus:
      return true;
    default:
      return false;
  }
}

// The face's slab of the given depth inwards, a solid with its faces pointing outwards, with the name of each of its
// faces that can reach the shell's result: the far face is made from the face, a side from the edge it stands on.
TopoDS_Shape inward_slab(const TopoDS_Face& face, double depth, const std::string& face_name,
                         const std::function<std::string(const TopoDS_Shape&)>& edge_name, NameMap& names) {
  const auto name_sides = [&](const TopoDS_Shape& slab, const TopoDS_Shape& far) {
    if (face_name.empty()) return;
    if (!far.IsNull()) names.map.Bind(far, name_of::made_from(naming_feature(), name_of::Made::from, face_name));
    TopTools_MapOfShape edges;
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) edges.Add(ex.Current());
    for (TopExp_Explorer f(slab, TopAbs_FACE); f.More(); f.Next()) {
      if (f.Current().IsSame(face) || (!far.IsNull() && f.Current().IsSame(far))) continue;
      for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More(); e.Next()) {
        if (!edges.Contains(e.Current())) continue;
        const std::string name = edge_name(e.Current());
        if (!name.empty() && !names.map.IsBound(f.Current()))
          names.map.Bind(f.Current(), name_of::made_from(naming_feature(), name_of::Made::wall, name));
        break;
      }
    }
  };
  // A flat face's slab is its prism: planes alone, which the cut below intersects far faster than offsets.
  BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() == GeomAbs_Plane) {
    const gp_Dir out = outward_normal(surface.Plane(), face);
    BRepPrimAPI_MakePrism make(face, gp_Vec(out) * -depth);
    TopoDS_Shape prism = make.Shape();
    if (signed_volume(prism) < 0) prism.Reverse();
    name_sides(prism, make.LastShape());
    if (!face_name.empty())
      for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next())
        for (const TopoDS_Shape& side : make.Generated(ex.Current())) {
          const std::string name = edge_name(ex.Current());
          if (!name.empty() && !names.map.IsBound(side))
            names.map.Bind(side, name_of::made_from(naming_feature(), name_of::Made::wall, name));
        }
    return prism;
  }
  // A point half the depth under the middle of the face lies in the slab laid inwards: the offset of a face on a
  // left-handed frame (a mirrored body's) goes the other way.
  BRepAdaptor_Surface bounded(face);
  const double u = 0.5 * (bounded.FirstUParameter() + bounded.LastUParameter());
  const double v = 0.5 * (bounded.FirstVParameter() + bounded.LastVParameter());
  gp_Pnt p;
  gp_Vec du, dv;
  bounded.D1(u, v, p, du, dv);
  gp_Vec out = du.Crossed(dv);
  if (out.Magnitude() < 1e-12) return {};
  if (face.Orientation() == TopAbs_REVERSED) out.Reverse();
  const gp_Pnt under = p.Translated(out.Normalized() * (-0.5 * depth));
  for (const double by : {-depth, depth}) {
    BRepOffsetAPI_MakeThickSolid slab;
    slab.MakeThickSolidBySimple(face, by);
    slab.Build(thread_progress());
    if (!slab.IsDone() || slab.Shape().IsNull()) return {};
    TopoDS_Shape s = slab.Shape();
    const double volume = signed_volume(s);
    if (!(std::abs(volume) > 0)) return {};
    if (volume < 0) s.Reverse();
    BRepClass3d_SolidClassifier where(s, under, 1e-7);
    if (where.State() != TopAbs_IN) continue;
    const TopTools_ListOfShape& far = slab.Modified(face);
    name_sides(s, far.IsEmpty() ? TopoDS_Shape() : far.First());
    return s;
  }
  return {};
}

// The bar of the given radius around an edge: a cylinder along a straight one, a swept disc along a circle.
TopoDS_Shape round_bar(const TopoDS_Edge& edge, double radius) {
  BRepAdaptor_Curve curve(edge);
  const double first = curve.FirstParameter(), last = curve.LastParameter();
  gp_Pnt start;
  gp_Vec along;
  curve.D1(first, start, along);
  if (along.Magnitude() < 1e-12) return {};
  if (curve.GetType() == GeomAbs_Line) {
    const double length = start.Distance(curve.Value(last));
    if (length < 1e-9) return {};
    return BRepPrimAPI_MakeCylinder(gp_Ax2(start, gp_Dir(along)), radius, length).Shape();
  }
  if (curve.GetType() != GeomAbs_Circle) return {};
  const TopoDS_Edge rim = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(start, gp_Dir(along)), radius));
  const TopoDS_Face disc = BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(rim).Wire());
  BRepOffsetAPI_MakePipe pipe(BRepBuilderAPI_MakeWire(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD))).Wire(), disc);
  pipe.Build();
  if (!pipe.IsDone()) return {};
  TopoDS_Shape s = pipe.Shape();
  if (signed_volume(s) < 0) s.Reverse();
  return s;
}

// Every face of the piece named the one name, when there is one.
void name_all(const TopoDS_Shape& piece, const std::string& name, NameMap& names) {
  if (name.empty()) return;
  for (TopExp_Explorer ex(piece, TopAbs_FACE); ex.More(); ex.Next())
    if (!names.map.IsBound(ex.Current())) names.map.Bind(ex.Current(), name);
}

}  // namespace

std::optional<WallPieces> wall_pieces(const TopoDS_Shape& body, const NamedInput& named,
                                      const TopTools_ListOfShape& removed, double wall) {
  if (!(wall > 0)) return std::nullopt;
  try {
    const std::vector<BodyFace> faces = body_faces(body, removed);
    TopTools_IndexedDataMapOfShapeListOfShape edge_faces, vertex_faces;
    TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edge_faces);
    TopExp::MapShapesAndAncestors(body, TopAbs_VERTEX, TopAbs_FACE, vertex_faces);
    const NameMap* body_names = named.names ? named.names.get() : nullptr;
    const auto name_of_element = [&](const TopoDS_Shape& element) -> std::string {
      if (body_names == nullptr) return {};
      return element_name(element, *body_names, element.ShapeType() == TopAbs_VERTEX ? &vertex_faces : &edge_faces);
    };
    WallPieces out;
    const auto add = [&out](const TopoDS_Shape& piece, std::shared_ptr<NameMap> names) {
      out.pieces.Append(piece);
      out.named.push_back({piece, names->map.IsEmpty() ? Names() : Names(std::move(names))});
    };
    TopTools_MapOfShape kept;
    for (const BodyFace& f : faces) {
      if (!analytic(f.face)) return std::nullopt;
      if (!f.kept) continue;
      kept.Add(f.face);
      auto names = std::make_shared<NameMap>();
      const TopoDS_Shape slab = inward_slab(f.face, wall, name_of_element(f.face), name_of_element, *names);
      if (slab.IsNull()) return std::nullopt;
      add(slab, std::move(names));
    }
    if (out.pieces.IsEmpty()) return std::nullopt;
    // At an inward corner the slabs of the two faces leave a wedge between them that lies within the wall's
    // reach of the corner edge; convex corners are covered by the slabs themselves.
    BRepOffset_Analyse corners(body, 1e-4);
    TopTools_MapOfShape balls;
    for (int i = 1; i <= edge_faces.Extent(); ++i) {
      const TopoDS_Edge& edge = TopoDS::Edge(edge_faces.FindKey(i));
      if (BRep_Tool::Degenerated(edge)) continue;
      bool touches_kept = false;
      for (const TopoDS_Shape& f : edge_faces(i)) touches_kept = touches_kept || kept.Contains(f);
      if (!touches_kept) continue;
      const BRepOffset_ListOfInterval& kinds = corners.Type(edge);
      bool concave = false;
      for (const BRepOffset_Interval& k : kinds) concave = concave || k.Type() == ChFiDS_Concave;
      if (!concave) continue;
      const TopoDS_Shape bar = round_bar(edge, wall);
      if (bar.IsNull()) return std::nullopt;
      auto bar_names = std::make_shared<NameMap>();
      const std::string edge_name = name_of_element(edge);
      name_all(
          bar,
          edge_name.empty() ? std::string() : name_of::made_from(naming_feature(), name_of::Made::round, edge_name),
          *bar_names);
      add(bar, std::move(bar_names));
      for (const TopoDS_Vertex& v : {TopExp::FirstVertex(edge), TopExp::LastVertex(edge)}) {
        if (v.IsNull() || !balls.Add(v)) continue;
        const TopoDS_Shape ball = BRepPrimAPI_MakeSphere(BRep_Tool::Pnt(v), wall).Shape();
        auto ball_names = std::make_shared<NameMap>();
        const std::string vertex_name = name_of_element(v);
        name_all(ball,
                 vertex_name.empty() ? std::string()
                                     : name_of::made_from(naming_feature(), name_of::Made::corner, vertex_name),
                 *ball_names);
        add(ball, std::move(ball_names));
      }
    }
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

namespace {

// The body and the pieces in one boolean, run as the wall's checks need it: not fuzzy, unlike the features'
// booleans (the pieces meet the body exactly, and a fuzzy boolean of this many overlapping tools takes several
// times as long), and failing where the intersector gave up on a pair of faces, which would leave the body as if
// that piece had missed it.
template <class Op>
bool run_with_pieces(Op& op, const TopoDS_Shape& body, const WallPieces& pieces) {
  TopTools_ListOfShape args;
  args.Append(body);
  op.SetArguments(args);
  op.SetTools(pieces.pieces);
  op.SetRunParallel(true);
  op.SetUseOBB(true);
  op.SetNonDestructive(true);
  op.Build(thread_progress());
  return !op.HasErrors() && op.IsDone() && !op.HasWarning(STANDARD_TYPE(BOPAlgo_AlertIntersectionOfPairOfShapesFailed));
}

}  // namespace

std::optional<double> wall_material_volume(const TopoDS_Shape& body, const WallPieces& pieces) {
  try {
    BRepAlgoAPI_Cut cut;
    if (!run_with_pieces(cut, body, pieces)) return std::nullopt;
    return shape_volume(body) - shape_volume(cut.Shape());
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<double> wall_material_volume(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall) {
  const std::optional<WallPieces> pieces = wall_pieces(body, {body, nullptr}, removed, wall);
  if (!pieces) return std::nullopt;
  return wall_material_volume(body, *pieces);
}

TopoDS_Shape wall_material_solid(const NamedInput& body, const WallPieces& pieces, Names& names) {
  try {
    // The body less what lies beyond the wall's reach: a common of the body with the pieces would keep the faces
    // where neighbouring pieces meet inside the material.
    BRepAlgoAPI_Cut beyond;
    if (!run_with_pieces(beyond, body.shape, pieces)) return {};
    std::vector<NamedInput> inputs{body};
    inputs.insert(inputs.end(), pieces.named.begin(), pieces.named.end());
    BuilderHistory beyond_history(beyond);
    const NamedInput cavity{beyond.Shape(), carry_names(inputs, beyond_history, beyond.Shape(), false)};
    BRepAlgoAPI_Cut wall;
    TopTools_ListOfShape args, tools;
    args.Append(body.shape);
    tools.Append(cavity.shape);
    wall.SetArguments(args);
    wall.SetTools(tools);
    wall.SetRunParallel(true);
    wall.SetNonDestructive(true);
    wall.Build(thread_progress());
    if (wall.HasErrors() || !wall.IsDone()) return {};
    BuilderHistory wall_history(wall);
    names = carry_names({body, cavity}, wall_history, wall.Shape(), false);
    return wall.Shape();
  } catch (...) {
    return {};
  }
}

}  // namespace korvel::kernel
