// Booleans, and the split and section of a body by a plane.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Bnd_Box.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_ConstructionError.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/boolean_ops.h"
#include "kernel/error_text.h"
#include "kernel/geometry.h"
#include "kernel/guard.h"
#include "kernel/mesh_lock.h"
#include "kernel/occt.h"
#include "kernel/progress.h"
#include "kernel/registry.h"
#include "kernel/tolerances.h"

namespace korvel::kernel {

namespace {

// Written so that a coordinate that is not a number is out of reach too.
bool within_reach(double x, double y, double z) {
  return std::abs(x) <= tolerance::kModelReach && std::abs(y) <= tolerance::kModelReach &&
         std::abs(z) <= tolerance::kModelReach;
}

}  // namespace

bool within_model_reach(const TopoDS_Shape& shape) {
  // From the geometry, not a display mesh: a cylinder 1e300 long is made endless by OpenCASCADE, with
  // no vertex at its far end, and only its open box tells.
  Bnd_Box box;
  BRepBndLib::Add(shape, box, /*useTriangulation=*/false);
  if (box.IsVoid()) return true;
  if (box.IsOpen()) return false;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  return within_reach(x0, y0, z0) && within_reach(x1, y1, z1);
}

bool run_boolean(const TopTools_ListOfShape& args, const TopTools_ListOfShape& tools, BRepAlgoAPI_BooleanOperation& op,
                 const char* fail_text) {
  // A hole drilled 1e300 mm out, or a countersink as wide, kept OpenCASCADE's classification of
  // solids turning for ever; one 1e300 deep made an invalid body of two solids.
  for (const TopTools_ListOfShape* list : {&args, &tools})
    for (const TopoDS_Shape& s : *list)
      if (!within_model_reach(s)) {
        set_last_error(std::string(fail_text) + ": a shape reaches more than 1e12 mm from the origin");
        return false;
      }
  op.SetArguments(args);
  op.SetTools(tools);
  op.SetFuzzyValue(tolerance::kModelling);
  op.SetRunParallel(true);
  op.Build(thread_progress());
  // A builder that stopped without an alert is a failure too, never an empty success.
  if (op.HasErrors() || !op.IsDone()) {
    set_last_error(fail_text);
    return false;
  }
  return true;
}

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

TopoDS_Shape unify_same_domain(const TopoDS_Shape& shape) {
  try {
    ShapeUpgrade_UnifySameDomain unify(shape, /*UnifyEdges=*/true, /*UnifyFaces=*/true,
                                       /*ConcatBSplines=*/false);
    unify.SetLinearTolerance(tolerance::kModelling);
    unify.SetAngularTolerance(tolerance::kAngular);
    unify.KeepShapes(edges_of_wound_faces(shape));
    unify.Build();
    return unify.Shape();
  } catch (...) {
    return shape;
  }
}

namespace {

// The square cutting face of split and section: half-size 2 x diagonal + 10, centred where the plane
// passes the body's box, so a plane given by a point far from the body still covers all of it.
struct CuttingPlane {
  gp_Pln plane;
  double reach;  // how far the split block must run along the normal to take in every part of the body
  TopoDS_Face face;
};

CuttingPlane cutting_plane(const TopoDS_Shape& body, const double origin[3], const double normal[3]) {
  if (vector(normal).Magnitude() < 1e-12) throw Standard_ConstructionError("the cutting plane has no normal direction");
  Bnd_Box box;
  {
    std::lock_guard lock(mesh_mutex());  // the box reads triangulations
    BRepBndLib::Add(body, box, /*useTriangulation=*/true);
  }
  const gp_Dir n = direction(normal);
  gp_Pnt centre = point(origin);
  double ahead = 0;  // how far the box's centre lies along the normal from the plane
  double diagonal = 0;
  if (!box.IsVoid()) {
    diagonal = std::sqrt(box.SquareExtent());
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const gp_Pnt mid((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    ahead = gp_Vec(centre, mid).Dot(gp_Vec(n));
    centre = mid.Translated(gp_Vec(n) * -ahead);
  }
  const double d = 2.0 * diagonal + 10.0;
  gp_Pln plane(centre, n);
  TopoDS_Face face = BRepBuilderAPI_MakeFace(plane, -d, d, -d, d).Face();
  return {plane, d + std::abs(ahead), face};
}

// A plane through a point beyond the model's reach cannot be placed against the body: its cutting
// block is computed in numbers too large to hold it (a point at 1e300 made a direction of no length).
bool plane_within_reach(const double origin[3], const char* fail_text) {
  if (within_reach(origin[0], origin[1], origin[2])) return true;
  set_last_error(std::string(fail_text) + ": the plane's point lies more than 1e12 mm from the origin");
  return false;
}

int common_or_fail(const TopoDS_Shape& body, const TopoDS_Shape& tool, const char* fail_text) {
  BRepAlgoAPI_Common common(body, tool, thread_progress());
  if (common.HasErrors() || !common.IsDone()) {
    set_last_error(fail_text);
    return 0;
  }
  return registry_put(common.Shape());
}

}  // namespace
}  // namespace korvel::kernel

using namespace korvel::kernel;

extern "C" int occt_boolean(int a, int b, int op) {
  const char* text = op == 0 ? "join failed" : op == 1 ? "cut failed" : "intersect failed";
  return guarded_as(text, 0, [&] {
    TopoDS_Shape sa, sb;
    if (!registry_get(a, sa) || !registry_get(b, sb)) return 0;
    TopTools_ListOfShape args, tools;
    args.Append(sa);
    tools.Append(sb);
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> builder;
    if (op == 0) {
      builder = std::make_unique<BRepAlgoAPI_Fuse>();
    } else if (op == 1) {
      builder = std::make_unique<BRepAlgoAPI_Cut>();
    } else {
      builder = std::make_unique<BRepAlgoAPI_Common>();
    }
    if (!run_boolean(args, tools, *builder, text)) return 0;
    return registry_put(unify_same_domain(builder->Shape()));
  });
}

extern "C" int occt_split(int shape, const double origin[3], const double normal[3]) {
  return guarded_as("split failed", 0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s) || !plane_within_reach(origin, "split failed")) return 0;
    CuttingPlane cp = cutting_plane(s, origin, normal);
    gp_Vec along = gp_Vec(cp.plane.Axis().Direction()) * cp.reach;
    BRepPrimAPI_MakePrism block(cp.face, along, /*Copy=*/false, /*Canonize=*/true);
    return common_or_fail(s, block.Shape(), "split failed");
  });
}

extern "C" int occt_section(int shape, const double origin[3], const double normal[3]) {
  return guarded_as("section failed", 0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s) || !plane_within_reach(origin, "section failed")) return 0;
    CuttingPlane cp = cutting_plane(s, origin, normal);
    return common_or_fail(s, cp.face, "section failed");
  });
}
