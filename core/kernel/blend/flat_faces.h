// Flat faces carried on freeform surfaces (a loft's sides between parallel straight edges) given their plane, so a
// chamfer meets them as the planes they are.
#pragma once

#include <TopTools_ListOfShape.hxx>

#include "kernel/naming/naming.h"

namespace korvel::kernel {

// The body with every flat face beside the edges (one sharing a vertex with them) that lies on a freeform surface
// put on its plane, the same faces with the same names, and the edges as they are on it. False, with body and
// edges left as they are, when there is no such face or the faces cannot be moved onto their planes.
bool flat_faces_on_planes(NamedInput& body, TopTools_ListOfShape& edges);

}  // namespace korvel::kernel
