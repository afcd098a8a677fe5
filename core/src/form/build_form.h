// The freeform builder's entry: a form feature's cage made into a sewn body.
#pragma once

#include <vector>

#include "common/result.h"
#include "model/records.h"
#include "occt/form.h"
#include "occt/shape_handle.h"

namespace korvel {

// A new body the caller owns (a solid where the cage closes), or the cage's fault or the kernel's text.
// The cage is checked in full before the kernel layer is entered.
Result<ShapeHandle> build_form(const std::vector<Vec3>& verts, const std::vector<std::vector<Index>>& faces,
                               const std::vector<IndexPair>& creases);

// The sewing tolerance of a form's grids: 1e-6 of their poles' size, at least 1e-6.
double form_sewing_tolerance(const std::vector<FormPatch>& grids);

}  // namespace korvel
