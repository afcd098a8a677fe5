// The freeform builder: cage to patches, patches to grids, grids to the kernel layer's sewn body.
#include "form/build_form.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "form/form_cage.h"
#include "form/form_grid.h"

namespace korvel {

double form_sewing_tolerance(const std::vector<FormPatch>& grids) {
  double lo[3], hi[3];
  std::fill(lo, lo + 3, std::numeric_limits<double>::infinity());
  std::fill(hi, hi + 3, -std::numeric_limits<double>::infinity());
  for (const FormPatch& g : grids)
    for (const auto& p : g.poles)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
  double sum = 0;
  for (int k = 0; k < 3; ++k)
    if (hi[k] >= lo[k]) sum += (hi[k] - lo[k]) * (hi[k] - lo[k]);
  return std::max(1e-6, std::sqrt(sum) * 1e-6);
}

Result<ShapeHandle> build_form(const std::vector<Vec3>& verts, const std::vector<std::vector<Index>>& faces,
                               const std::vector<IndexPair>& creases) {
  auto patches = form_cage_patches(verts, faces, creases);
  if (!patches) return std::move(patches).take_error();
  const std::vector<FormPatch> grids = form_grids(*patches);
  return make_form_solid(grids, form_sewing_tolerance(grids));
}

}  // namespace korvel
