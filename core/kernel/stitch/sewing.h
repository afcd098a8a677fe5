// Sewing loose faces into pieces and registering them, shared by the stitch and the form body.
#pragma once

#include <BRepBuilderAPI_Sewing.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Shell.hxx>

#include <functional>

#include "kernel/naming/naming.h"

namespace korvel::kernel {

// Makes an outward solid of a closed shell; a null shape when it cannot.
using SolidOfShell = std::function<TopoDS_Shape(const TopoDS_Shell&)>;

// Sews what was added to `sewing` and registers the result: closed shells become solids through
// `solid_of`, open shells and loose faces stay as they are. The single piece when there is one, else a
// compound of the pieces; 0 with the error text set when sewing fails or runs past the time limit.
int sew_and_register(BRepBuilderAPI_Sewing& sewing, const SolidOfShell& solid_of);

// The same for shells and faces joined some other way: a sewn shape, or a compound of shells and faces.
// With `names`, the faces keep the names given to them in `sewn`.
int register_pieces(const TopoDS_Shape& sewn, const SolidOfShell& solid_of, Names names = nullptr);

}  // namespace korvel::kernel
