// Finding picked edges and faces again, by geometry, in a rebuilt body (inner step of the dress-up entries).
#pragma once

#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

namespace korvel::kernel {

enum class RefKind { Edge, Face };

// Appends to out, in point order and each sub-shape once, the edge or face nearest each of the count
// points (3 doubles each). A point farther than 0.5 mm from every candidate fails with "referenced edge
// no longer exists" / "referenced face no longer exists"; what was appended before then stays in out.
bool resolve_refs(const TopoDS_Shape& body, RefKind kind, int count, const double* refs, TopTools_ListOfShape& out);

}  // namespace korvel::kernel
