// A shape's topology copied on its own, its geometry and the triangulations it came with shared, under the
// thread's progress range: the copy of a body of tens of thousands of faces takes seconds, and the time
// limit breaks it off like the algorithms around it.
#pragma once

#include <TopoDS_Shape.hxx>

namespace korvel::kernel {

// What BRepBuilderAPI_Copy(shape, /*copyGeom=*/false, /*copyMesh=*/true) gives; a null shape when the time
// limit (or the thread's indicator) broke the copy off.
TopoDS_Shape copy_topology(const TopoDS_Shape& shape);

}  // namespace korvel::kernel
