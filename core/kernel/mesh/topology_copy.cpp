// The copy of a shape's topology made by a modification that keeps every geometry and triangulation.
#include "kernel/mesh/topology_copy.h"

#include <BRepTools_Modification.hxx>
#include <BRepTools_Modifier.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include "kernel/runtime/progress.h"

namespace korvel::kernel {
namespace {

// Every element is made again on the same geometry, with its tolerance; the triangulations and polygons a
// shape already carries come along, shared.
class KeepGeometry final : public BRepTools_Modification {
 public:
  // Returning true makes the modifier rebuild the face on the surface handed back, and since that
  // is the face's own handle, the new face shares it.
  Standard_Boolean NewSurface(const TopoDS_Face& f, Handle(Geom_Surface)& s, TopLoc_Location& l, Standard_Real& tol,
                              Standard_Boolean& rev_wires, Standard_Boolean& rev_face) override {
    // This overload leaves the surface unmoved and reports the face's location in l; the one
    // without a location would give a transformed copy for a located face, and nothing would be
    // shared.
    s = BRep_Tool::Surface(f, l);
    tol = BRep_Tool::Tolerance(f);
    rev_wires = rev_face = Standard_False;
    return Standard_True;
  }

  Standard_Boolean NewTriangulation(const TopoDS_Face& f, Handle(Poly_Triangulation)& t) override {
    TopLoc_Location l;
    t = BRep_Tool::Triangulation(f, l);
    // False tells the modifier that there is no triangulation to carry over, as for a face not
    // meshed yet.
    return !t.IsNull();
  }

  // An edge without a 3D curve, such as a degenerated one, gives a null handle and still answers
  // true. The range that is read along with the curve is dropped, as the signature has no place
  // for it.
  Standard_Boolean NewCurve(const TopoDS_Edge& e, Handle(Geom_Curve)& c, TopLoc_Location& l,
                            Standard_Real& tol) override {
    Standard_Real first, last;
    c = BRep_Tool::Curve(e, l, first, last);
    tol = BRep_Tool::Tolerance(e);
    return Standard_True;
  }

  Standard_Boolean NewPolygon(const TopoDS_Edge& e, Handle(Poly_Polygon3D)& p) override {
    TopLoc_Location l;
    p = BRep_Tool::Polygon3D(e, l);
    return !p.IsNull();
  }

  Standard_Boolean NewPolygonOnTriangulation(const TopoDS_Edge& e, const TopoDS_Face& f,
                                             Handle(Poly_PolygonOnTriangulation)& p) override {
    TopLoc_Location l;
    // A polygon on a triangulation holds indices into the nodes of that one triangulation, so the
    // face's own must be fetched first, and its location passed on with it.
    const Handle(Poly_Triangulation) t = BRep_Tool::Triangulation(f, l);
    p = BRep_Tool::PolygonOnTriangulation(e, t, l);
    return !p.IsNull();
  }

  Standard_Boolean NewPoint(const TopoDS_Vertex& v, gp_Pnt& p, Standard_Real& tol) override {
    p = BRep_Tool::Pnt(v);
    tol = BRep_Tool::Tolerance(v);
    return Standard_True;
  }

  // The curve is read from the original edge and face; the new ones come unnamed and are not used.
  Standard_Boolean NewCurve2d(const TopoDS_Edge& e, const TopoDS_Face& f, const TopoDS_Edge&, const TopoDS_Face&,
                              Handle(Geom2d_Curve)& c, Standard_Real& tol) override {
    tol = BRep_Tool::Tolerance(e);
    Standard_Real first, last;
    c = BRep_Tool::CurveOnSurface(e, f, first, last);
    return Standard_True;
  }

  Standard_Boolean NewParameter(const TopoDS_Vertex& v, const TopoDS_Edge& e, Standard_Real& p,
                                Standard_Real& tol) override {
    if (v.IsNull()) return Standard_False;  // an infinite edge's missing end
    tol = BRep_Tool::Tolerance(v);
    p = BRep_Tool::Parameter(v, e);
    return Standard_True;
  }

  GeomAbs_Shape Continuity(const TopoDS_Edge& e, const TopoDS_Face& f1, const TopoDS_Face& f2, const TopoDS_Edge&,
                           const TopoDS_Face&, const TopoDS_Face&) override {
    return BRep_Tool::Continuity(e, f1, f2);
  }
};

}  // namespace

// The result is null both for a null input and for a copy that was broken off, so callers have to
// test it before use.
TopoDS_Shape copy_topology(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return {};
  BRepTools_Modifier modifier(shape);
  // The modifier's handle owns the KeepGeometry object and frees it; the progress range is what
  // lets the time limit stop this call.
  modifier.Perform(new KeepGeometry(), thread_progress());
  if (!modifier.IsDone()) return {};
  return modifier.ModifiedShape(shape);
}

}  // namespace korvel::kernel
