// Where an inward wall meets itself across a body, and the wall's material built without the offset builder.
#include "kernel/wall_reach.h"

#include <BOPAlgo_Alerts.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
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
#include <vector>

#include "kernel/boolean_ops.h"
#include "kernel/progress.h"
#include "kernel/shape_volume.h"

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
      if (!dist.IsDone() || dist.Value() <= reach) return true;
    }
  return false;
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

// The face's slab of the given depth inwards, a solid with its faces pointing outwards.
TopoDS_Shape inward_slab(const TopoDS_Face& face, double depth) {
  // A flat face's slab is its prism: planes alone, which the cut below intersects far faster than offsets.
  BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() == GeomAbs_Plane) {
    const gp_Dir out = outward_normal(surface.Plane(), face);
    TopoDS_Shape prism = BRepPrimAPI_MakePrism(face, gp_Vec(out) * -depth).Shape();
    if (signed_volume(prism) < 0) prism.Reverse();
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
    if (where.State() == TopAbs_IN) return s;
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

}  // namespace

std::optional<double> wall_material_volume(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall) {
  if (!(wall > 0)) return std::nullopt;
  try {
    const std::vector<BodyFace> faces = body_faces(body, removed);
    TopTools_ListOfShape pieces;
    TopTools_MapOfShape kept;
    for (const BodyFace& f : faces) {
      if (!analytic(f.face)) return std::nullopt;
      if (!f.kept) continue;
      kept.Add(f.face);
      const TopoDS_Shape slab = inward_slab(f.face, wall);
      if (slab.IsNull()) return std::nullopt;
      pieces.Append(slab);
    }
    if (pieces.IsEmpty()) return std::nullopt;
    // At an inward corner the slabs of the two faces leave a wedge between them that lies within the wall's
    // reach of the corner edge; convex corners are covered by the slabs themselves.
    BRepOffset_Analyse corners(body, 1e-4);
    TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
    TopExp::MapShapesAndAncestors(body, TopAbs_EDGE, TopAbs_FACE, edge_faces);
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
      pieces.Append(bar);
      for (const TopoDS_Vertex& v : {TopExp::FirstVertex(edge), TopExp::LastVertex(edge)}) {
        if (v.IsNull() || !balls.Add(v)) continue;
        pieces.Append(BRepPrimAPI_MakeSphere(BRep_Tool::Pnt(v), wall).Shape());
      }
    }
    TopTools_ListOfShape args;
    args.Append(body);
    // Not fuzzy, unlike the features' booleans: the pieces meet the body exactly, and a fuzzy cut of this many
    // overlapping tools takes several times as long.
    BRepAlgoAPI_Cut cut;
    cut.SetArguments(args);
    cut.SetTools(pieces);
    cut.SetRunParallel(true);
    cut.SetUseOBB(true);
    cut.SetNonDestructive(true);
    cut.Build(thread_progress());
    // A pair of faces the intersector gave up on leaves the body as if that piece had missed it.
    if (cut.HasErrors() || !cut.IsDone() ||
        cut.HasWarning(STANDARD_TYPE(BOPAlgo_AlertIntersectionOfPairOfShapesFailed)))
      return std::nullopt;
    return shape_volume(body) - shape_volume(cut.Shape());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace korvel::kernel
