// The size estimate of a shape: per-item sizes of OpenCASCADE's records, and the poles and knots of its splines.
#include "kernel/mesh/shape_bytes.h"

#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

namespace korvel::kernel {

namespace {

// Per-item sizes of OpenCASCADE's records, rounded up.
constexpr double kVertexBytes = 160, kEdgeBytes = 480, kFaceBytes = 640, kPoleBytes = 32, kKnotBytes = 16;

// The array part of a spline surface, on top of the flat kFaceBytes; other types add nothing. A
// B-spline of 4 by 4 poles with 2 knots each way gives 32 * 16 + 16 * 4 = 576.
double surface_bytes(const TopoDS_Face& face) {
  TopLoc_Location loc;
  const Handle(Geom_Surface)& s = BRep_Tool::Surface(face, loc);
  if (auto b = Handle(Geom_BSplineSurface)::DownCast(s))
    return kPoleBytes * b->NbUPoles() * b->NbVPoles() + kKnotBytes * (b->NbUKnots() + b->NbVKnots());
  if (auto b = Handle(Geom_BezierSurface)::DownCast(s)) return kPoleBytes * b->NbUPoles() * b->NbVPoles();
  return 0;
}

double curve_bytes(const TopoDS_Edge& edge) {
  double first, last;
  // The range is demanded by the call but not used. An edge without a 3D curve gives a null
  // handle, which the cast passes on as null.
  const Handle(Geom_Curve) c = BRep_Tool::Curve(edge, first, last);
  if (auto b = Handle(Geom_BSplineCurve)::DownCast(c)) return kPoleBytes * b->NbPoles() + kKnotBytes * b->NbKnots();
  return 0;
}

}  // namespace

double shape_bytes(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return 0;
  // Indexed maps hold a shared edge or vertex once. A plain box counts 8 * 160 + 6 * 640 + 12 *
  // 480 = 10880 bytes.
  TopTools_IndexedMapOfShape faces, edges, vertices;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
  double bytes = kVertexBytes * vertices.Extent();
  // These maps are numbered from 1.
  for (int i = 1; i <= faces.Extent(); ++i) bytes += kFaceBytes + surface_bytes(TopoDS::Face(faces(i)));
  for (int i = 1; i <= edges.Extent(); ++i) bytes += kEdgeBytes + curve_bytes(TopoDS::Edge(edges(i)));
  return bytes;
}

}  // namespace korvel::kernel
