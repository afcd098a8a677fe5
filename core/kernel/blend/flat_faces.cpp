// Flat freeform faces beside a blend's edges moved onto their planes by a modification of the body's geometry
// alone: the chamfer intersects planes exactly, where on freeform surfaces it marches along every corner.
#include "kernel/blend/flat_faces.h"

#include <BRepTools.hxx>
#include <BRepTools_Modification.hxx>
#include <BRepTools_Modifier.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomLib_IsPlanarSurface.hxx>
#include <GeomProjLib.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <NCollection_DataMap.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include "kernel/base/tolerances.h"
#include "kernel/form/form_surface.h"

namespace korvel::kernel {
namespace {

using PlaneOfFace = NCollection_DataMap<TopoDS_Shape, Handle(Geom_Plane), TopTools_ShapeMapHasher>;

TopoDS_Shape bare(const TopoDS_Shape& s) { return s.Located(TopLoc_Location()).Oriented(TopAbs_FORWARD); }

// The plane of a face whose freeform surface is flat to OpenCASCADE's confusion distance, its normal the surface's
// own (so the face keeps its orientation); null for any other face. A face with a degenerate or a seam edge, or an
// edge without a curve in space, keeps its surface: its parameter curves cannot all be projected afresh.
Handle(Geom_Plane) plane_of(const TopoDS_Face& face) {
  TopLoc_Location loc;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, loc);
  if (surface.IsNull() ||
      !(surface->IsKind(STANDARD_TYPE(Geom_BSplineSurface)) || surface->IsKind(STANDARD_TYPE(Geom_BezierSurface))))
    return nullptr;
  // A freeform patch keeps its surface: what the form's patches are told by is that surface.
  if (form_surface_info(face, nullptr)) return nullptr;
  const GeomLib_IsPlanarSurface flat(surface, tolerance::kConfusion);
  if (!flat.IsPlanar()) return nullptr;
  for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    if (BRep_Tool::Degenerated(e) || BRep_Tool::IsClosed(e, face)) return nullptr;
    double first, last;
    TopLoc_Location edge_loc;
    if (BRep_Tool::Curve(e, edge_loc, first, last).IsNull()) return nullptr;
  }
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  gp_Pnt p;
  gp_Vec du, dv;
  surface->D1(0.5 * (u0 + u1), 0.5 * (v0 + v1), p, du, dv);
  const gp_Vec normal = du.Crossed(dv);
  if (normal.Magnitude() < tolerance::kDegenerateDirection) return nullptr;
  // The fitted plane's normal turned to the surface's side, in a right-handed frame, whose normal the plane's is.
  const gp_Pln& fitted = flat.Plan();
  gp_Dir plane_n = fitted.Axis().Direction();
  if (gp_Dir(normal).Dot(plane_n) < 0) plane_n.Reverse();
  return new Geom_Plane(gp_Ax3(fitted.Location(), plane_n, fitted.XAxis().Direction()));
}

// Puts the faces of the map on their planes, each edge on them given its curve projected into the plane; every
// other element keeps its geometry.
class OntoPlanes final : public BRepTools_Modification {
 public:
  explicit OntoPlanes(PlaneOfFace planes) : planes_(std::move(planes)) {}

  Standard_Boolean NewSurface(const TopoDS_Face& f, Handle(Geom_Surface)& s, TopLoc_Location& l, Standard_Real& tol,
                              Standard_Boolean& rev_wires, Standard_Boolean& rev_face) override {
    const Handle(Geom_Plane)* plane = planes_.Seek(bare(f));
    if (plane == nullptr) return Standard_False;
    BRep_Tool::Surface(f, l);
    s = *plane;
    tol = BRep_Tool::Tolerance(f);
    rev_wires = rev_face = Standard_False;
    return Standard_True;
  }

  Standard_Boolean NewCurve(const TopoDS_Edge&, Handle(Geom_Curve)&, TopLoc_Location&, Standard_Real&) override {
    return Standard_False;
  }

  Standard_Boolean NewPoint(const TopoDS_Vertex&, gp_Pnt&, Standard_Real&) override { return Standard_False; }

  Standard_Boolean NewCurve2d(const TopoDS_Edge& e, const TopoDS_Face& f, const TopoDS_Edge&, const TopoDS_Face&,
                              Handle(Geom2d_Curve)& c, Standard_Real& tol) override {
    const Handle(Geom_Plane)* plane = planes_.Seek(bare(f));
    if (plane == nullptr) return Standard_False;
    TopLoc_Location edge_loc, face_loc;
    double first, last;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(e, edge_loc, first, last);
    BRep_Tool::Surface(f, face_loc);
    // The curve as it lies in the face's own frame, where the plane is.
    const Handle(Geom_Curve) in_face =
        Handle(Geom_Curve)::DownCast(curve->Transformed((face_loc.Inverted() * edge_loc).Transformation()));
    c = GeomProjLib::Curve2d(in_face, first, last, *plane);
    if (c.IsNull()) throw Standard_Failure("edge could not be put on its face's plane");
    tol = BRep_Tool::Tolerance(e);
    return Standard_True;
  }

  Standard_Boolean NewParameter(const TopoDS_Vertex&, const TopoDS_Edge&, Standard_Real&, Standard_Real&) override {
    return Standard_False;
  }

  GeomAbs_Shape Continuity(const TopoDS_Edge& e, const TopoDS_Face& f1, const TopoDS_Face& f2, const TopoDS_Edge&,
                           const TopoDS_Face&, const TopoDS_Face&) override {
    return BRep_Tool::Continuity(e, f1, f2);
  }

 private:
  PlaneOfFace planes_;
};

}  // namespace

bool flat_faces_on_planes(NamedInput& body, TopTools_ListOfShape& edges) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_vertex;
  TopExp::MapShapesAndUniqueAncestors(body.shape, TopAbs_VERTEX, TopAbs_FACE, faces_of_vertex);
  PlaneOfFace planes;
  TopTools_MapOfShape seen;
  for (const TopoDS_Shape& e : edges)
    for (TopExp_Explorer v(e, TopAbs_VERTEX); v.More(); v.Next()) {
      const TopTools_ListOfShape* faces = faces_of_vertex.Seek(v.Current());
      if (faces == nullptr) continue;
      for (const TopoDS_Shape& f : *faces) {
        if (!seen.Add(bare(f))) continue;
        if (Handle(Geom_Plane) plane = plane_of(TopoDS::Face(f)); !plane.IsNull()) planes.Bind(bare(f), plane);
      }
    }
  if (planes.IsEmpty()) return false;
  try {
    BRepTools_Modifier modifier(body.shape, new OntoPlanes(std::move(planes)));
    if (!modifier.IsDone()) return false;
    const TopoDS_Shape moved = modifier.ModifiedShape(body.shape);
    TopTools_ListOfShape moved_edges;
    for (const TopoDS_Shape& e : edges) moved_edges.Append(modifier.ModifiedShape(e));
    Names names = same_names_by_order(body.shape, body.names, moved);
    if (body.names && !body.names->map.IsEmpty() && !names) return false;
    body = {moved, std::move(names)};
    edges = std::move(moved_edges);
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

}  // namespace korvel::kernel
