// The shape an offset works on, copied so it is its own.
#pragma once

#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include "kernel/naming/naming.h"

namespace korvel::kernel {

// The shape an offset works on, of its own. The offset builders write into the shape they are given: the shell
// raises the tolerances of the edges it meets, gives them curves on the new faces and marks where faces meet
// smoothly; the thickenings raise the tolerances of the grown faces' edges and vertices. A body's faces and edges
// are shared with the states the rebuild keeps for later rebuilds, so a chamfer there would then fail, or go
// otherwise, after a shell or a thickening of the same body. The copy carries the names and the picked faces over
// to its own elements; `images` pairs each element of the shape with its copy.
struct OwnBody {
  TopoDS_Shape shape;
  Names names;
  TopTools_ListOfShape picked;
  TopTools_DataMapOfShapeShape images;
};

OwnBody own_body(const TopoDS_Shape& body, const Names& names, const TopTools_ListOfShape& picked);

}  // namespace korvel::kernel
