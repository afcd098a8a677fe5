// Bodies whose faces a builder listed in an order of its own, put in one order by where the faces lie.
#pragma once

#include <TopoDS_Shape.hxx>

#include "kernel/naming/naming.h"

namespace korvel::kernel {

// The offset builder gathers the faces of its result in maps keyed by their addresses, so their order in each
// shell (and with it every sum over them and the mesh) changed from one run to the next. The same faces are put
// in one order by where they lie: centre of mass, then area, rounded well above the noise. The shells, solids
// and compounds are new; the faces, their edges and names are kept.
TopoDS_Shape faces_in_place_order(const TopoDS_Shape& s);

// The faces lying on one surface merged, names carried, then put in place order. The merge keeps the surface
// and the edge curves of the faces it meets first, so it is given them in place order too: given the order a
// builder kept in maps keyed by addresses, it kept one run's plane or line and the next run's another, and the
// centre of mass moved in its last digits from one worker to the next.
TopoDS_Shape unified_in_place_order(const TopoDS_Shape& s, Names& names);

}  // namespace korvel::kernel
