// The merger of coplanar faces and collinear edges that every named result goes through.
#include "kernel/base/unify.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>

#include "kernel/base/tolerances.h"

namespace korvel::kernel {

namespace {

bool is_free_form(const TopoDS_Edge& edge) {
  const GeomAbs_CurveType type = BRepAdaptor_Curve(edge).GetType();
  return type != GeomAbs_Line && type != GeomAbs_Circle && type != GeomAbs_Ellipse;
}

bool is_round(const TopoDS_Face& face) {
  switch (BRepAdaptor_Surface(face, /*R=*/Standard_False).GetType()) {
    case GeomAbs_Cylinder:
    case GeomAbs_Cone:
    case GeomAbs_Sphere:
    case GeomAbs_Torus:
    case GeomAbs_SurfaceOfRevolution:
      return true;
    default:
      return false;
  }
}

// The edges of round faces bounded by free-form edges, such as the wall of a threaded hole between the
// turns of its helix. Merging such faces runs for minutes in 7.6 (their trimming curves are rebuilt
// across every turn); keeping their edges leaves them apart and every other merge as it was.
TopTools_MapOfShape edges_of_wound_faces(const TopoDS_Shape& shape) {
  TopTools_MapOfShape keep;
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
    const TopoDS_Face& face = TopoDS::Face(f.Current());
    if (!is_round(face)) continue;
    bool wound = false;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More() && !wound; e.Next())
      wound = is_free_form(TopoDS::Edge(e.Current()));
    if (!wound) continue;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) keep.Add(e.Current());
  }
  return keep;
}

}  // namespace

TopoDS_Shape unify_same_domain(const TopoDS_Shape& shape, ShapeUpgrade_UnifySameDomain* with) {
  try {
    ShapeUpgrade_UnifySameDomain own;
    ShapeUpgrade_UnifySameDomain& unify = with ? *with : own;
    unify.Initialize(shape, /*UnifyEdges=*/true, /*UnifyFaces=*/true, /*ConcatBSplines=*/false);
    unify.SetLinearTolerance(tolerance::kModelling);
    unify.SetAngularTolerance(tolerance::kAngular);
    unify.KeepShapes(edges_of_wound_faces(shape));
    unify.Build();
    return unify.Shape();
  } catch (...) {
    return shape;
  }
}

}  // namespace korvel::kernel
