// Where a point lies against a swept body, as OpenCASCADE classifies it: the tests' check of handedness and corners.
#pragma once

#include <BRepClass3d_SolidClassifier.hxx>
#include <TopAbs_State.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "kernel/naming/registry.h"
#include "occt/shape_handle.h"

namespace korvel::testing {

// TopAbs_IN inside the material, TopAbs_OUT outside it (in a groove, past a corner).
inline TopAbs_State state_at(const ShapeHandle& h, double x, double y, double z) {
  TopoDS_Shape s;
  kernel::registry_get(h.raw(), s);
  return BRepClass3d_SolidClassifier(s, gp_Pnt(x, y, z), 1e-7).State();
}

}  // namespace korvel::testing
