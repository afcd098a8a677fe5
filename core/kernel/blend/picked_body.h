// The common start of every dress-up: the body and the sub-shapes its picks find again.
#pragma once

#include <TopTools_ListOfShape.hxx>

#include "kernel/naming/naming.h"
#include "kernel/naming/registry.h"
#include "kernel/refs/resolve_refs.h"

namespace korvel::kernel {

// The body of the handle with its names, and the edges or faces nearest its picks; false with the text set.
inline bool picked_body(int shape, RefKind kind, int nrefs, const double* refs, NamedInput& body,
                        TopTools_ListOfShape& picked) {
  return registry_get_named(shape, body) && resolve_refs(body.shape, kind, nrefs, refs, picked);
}

}  // namespace korvel::kernel
