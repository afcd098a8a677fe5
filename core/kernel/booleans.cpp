// Booleans, and the split and section of a body by a plane.
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Bnd_Box.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <memory>
#include <mutex>

#include "kernel/boolean_ops.h"
#include "kernel/error_text.h"
#include "kernel/geometry.h"
#include "kernel/guard.h"
#include "kernel/mesh_lock.h"
#include "kernel/occt.h"
#include "kernel/registry.h"

namespace korvel::kernel {

bool run_boolean(const TopTools_ListOfShape& args, const TopTools_ListOfShape& tools, BRepAlgoAPI_BooleanOperation& op,
                 const char* fail_text) {
  op.SetArguments(args);
  op.SetTools(tools);
  op.SetFuzzyValue(1e-5);
  op.SetRunParallel(true);
  op.Build();
  // A builder that stopped without an alert is a failure too, never an empty success.
  if (op.HasErrors() || !op.IsDone()) {
    set_last_error(fail_text);
    return false;
  }
  return true;
}

TopoDS_Shape unify_same_domain(const TopoDS_Shape& shape) {
  try {
    ShapeUpgrade_UnifySameDomain unify(shape, /*UnifyEdges=*/true, /*UnifyFaces=*/true,
                                       /*ConcatBSplines=*/false);
    unify.SetLinearTolerance(1e-5);
    unify.SetAngularTolerance(1e-6);
    unify.Build();
    return unify.Shape();
  } catch (...) {
    return shape;
  }
}

namespace {

// The square cutting face of split and section: centred on origin, half-size 2 x diagonal + 10.
struct CuttingPlane {
  gp_Pln plane;
  double half_size;
  TopoDS_Face face;
};

CuttingPlane cutting_plane(const TopoDS_Shape& body, const double origin[3], const double normal[3]) {
  Bnd_Box box;
  {
    std::lock_guard lock(mesh_mutex());  // the box reads triangulations
    BRepBndLib::Add(body, box, /*useTriangulation=*/true);
  }
  double diagonal = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
  double d = 2.0 * diagonal + 10.0;
  gp_Pln plane(point(origin), direction(normal));
  TopoDS_Face face = BRepBuilderAPI_MakeFace(plane, -d, d, -d, d).Face();
  return {plane, d, face};
}

int common_or_fail(const TopoDS_Shape& body, const TopoDS_Shape& tool, const char* fail_text) {
  BRepAlgoAPI_Common common(body, tool);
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
  return guarded(0, [&] {
    TopoDS_Shape sa, sb;
    if (!registry_get(a, sa) || !registry_get(b, sb)) return 0;
    TopTools_ListOfShape args, tools;
    args.Append(sa);
    tools.Append(sb);
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> builder;
    const char* text = nullptr;
    if (op == 0) {
      builder = std::make_unique<BRepAlgoAPI_Fuse>(), text = "join failed";
    } else if (op == 1) {
      builder = std::make_unique<BRepAlgoAPI_Cut>(), text = "cut failed";
    } else {
      builder = std::make_unique<BRepAlgoAPI_Common>(), text = "intersect failed";
    }
    if (!run_boolean(args, tools, *builder, text)) return 0;
    return registry_put(unify_same_domain(builder->Shape()));
  });
}

extern "C" int occt_split(int shape, const double origin[3], const double normal[3]) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    CuttingPlane cp = cutting_plane(s, origin, normal);
    gp_Vec along = gp_Vec(cp.plane.Axis().Direction()) * cp.half_size;
    BRepPrimAPI_MakePrism block(cp.face, along, /*Copy=*/false, /*Canonize=*/true);
    return common_or_fail(s, block.Shape(), "split failed");
  });
}

extern "C" int occt_section(int shape, const double origin[3], const double normal[3]) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    CuttingPlane cp = cutting_plane(s, origin, normal);
    return common_or_fail(s, cp.face, "section failed");
  });
}
