// The volume measure of the offset operations and of the thread cut.
#include "kernel/shape_volume.h"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <cmath>

namespace korvel::kernel {

double signed_volume(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props, /*OnlyClosed=*/false, /*SkipShared=*/false, /*UseTriangulation=*/false);
  return props.Mass();
}

double shape_volume(const TopoDS_Shape& shape) { return std::abs(signed_volume(shape)); }

}  // namespace korvel::kernel
