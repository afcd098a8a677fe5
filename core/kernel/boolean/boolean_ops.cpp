// The inner steps shared by every entry that runs a boolean: the model's reach, the configured builder, a pair built
// without changing its shapes.
#include "kernel/boolean/boolean_ops.h"

#include <BOPAlgo_Alerts.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

#include <cmath>
#include <string>

#include "kernel/base/tolerances.h"
#include "kernel/runtime/error_text.h"
#include "kernel/runtime/progress.h"

namespace korvel::kernel {

namespace {

// Written so that a coordinate that is not a number is out of reach too.
bool within_reach(double x, double y, double z) {
  return std::abs(x) <= tolerance::kModelReach && std::abs(y) <= tolerance::kModelReach &&
         std::abs(z) <= tolerance::kModelReach;
}

// kModelReach as the texts write it: "1e12".
std::string reach_text() {
  int exponent = 0;
  for (double v = tolerance::kModelReach; v >= 10; v /= 10) ++exponent;
  return "1e" + std::to_string(exponent);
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
        set_last_error(std::string(fail_text) + ": a shape reaches more than " + reach_text() + " mm from the origin");
        return false;
      }
  op.SetArguments(args);
  op.SetTools(tools);
  op.SetFuzzyValue(tolerance::kModelling);
  op.SetRunParallel(true);
  // Inputs are shared with kept rebuild states and other threads: the builder copies what it must change.
  op.SetNonDestructive(true);
  op.Build(thread_progress());
  // A builder that stopped without an alert is a failure too, never an empty success.
  if (op.HasErrors() || !op.IsDone()) {
    set_last_error(fail_text);
    return false;
  }
  // Other warnings leave a sound result, but a pair of faces the intersector gave up on leaves the body as if
  // the tool had missed it: a cut that removed nothing, reported as done.
  if (op.HasWarning(STANDARD_TYPE(BOPAlgo_AlertIntersectionOfPairOfShapesFailed))) {
    set_last_error(std::string(fail_text) + ": two faces could not be intersected");
    return false;
  }
  return true;
}

void build_pair(BRepAlgoAPI_BooleanOperation& op, const TopoDS_Shape& argument, const TopoDS_Shape& tool) {
  TopTools_ListOfShape args, tools;
  args.Append(argument);
  tools.Append(tool);
  op.SetArguments(args);
  op.SetTools(tools);
  op.SetNonDestructive(true);
  op.Build(thread_progress());
}

// A point at 1e300 made a direction of no length.
bool plane_within_reach(const double origin[3], const char* fail_text) {
  if (within_reach(origin[0], origin[1], origin[2])) return true;
  set_last_error(std::string(fail_text) + ": the plane's point lies more than " + reach_text() + " mm from the origin");
  return false;
}

}  // namespace korvel::kernel
