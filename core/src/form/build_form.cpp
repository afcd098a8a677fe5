// The freeform builder: cage to patches, patches to grids, grids to the kernel layer's sewn body.
#include "form/build_form.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "form/form_cage.h"
#include "form/form_grid.h"
#include "kernel/base/tolerances.h"
#include "occt/bindings.h"
#include "occt/kernel_process.h"

namespace korvel {

namespace {

// The diagonal of the box round every pole of the grids.
double poles_diagonal(const std::vector<FormPatch>& grids) {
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
  return std::sqrt(sum);
}

double sewing_tolerance_of(double diagonal) { return std::max(1e-6, diagonal * 1e-6); }

}  // namespace

double form_sewing_tolerance(const std::vector<FormPatch>& grids) { return sewing_tolerance_of(poles_diagonal(grids)); }

namespace {

// Whether the patches enclose nothing a body could show: their control nets, which the patches lie
// close to, have no area (a cage gathered at one point or along a line), or a closed cage's nets enclose
// no volume (a flattened cage, two faces on the same corners). Shares of the poles' size, squared and
// cubed, which rounding alone stays far below.
bool encloses_nothing(const FormPatches& form) {
  constexpr double kNothing = 1e-10;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const PatchPoles& p : form.patches)
    for (const Vec3& q : p)
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], q[k]), hi[k] = std::max(hi[k], q[k]);
  double size2 = 0;
  for (int k = 0; k < 3; ++k)
    if (hi[k] >= lo[k]) size2 += (hi[k] - lo[k]) * (hi[k] - lo[k]);
  const Vec3 c{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  auto rel = [&c](const Vec3& q) { return Vec3{q[0] - c[0], q[1] - c[1], q[2] - c[2]}; };
  auto cross = [](const Vec3& a, const Vec3& b) {
    return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  double area = 0, volume = 0;
  for (const PatchPoles& p : form.patches)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const Vec3 a = rel(p[4 * i + j]), b = rel(p[4 * (i + 1) + j]), d = rel(p[4 * (i + 1) + j + 1]),
                   e = rel(p[4 * i + j + 1]);
        const Vec3 ab = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ae = {e[0] - a[0], e[1] - a[1], e[2] - a[2]};
        area += std::sqrt(dot(cross(ab, ae), cross(ab, ae)));
        volume += dot(a, cross(b, d)) + dot(a, cross(d, e));
      }
  if (!(area > kNothing * size2)) return true;
  const bool closed = std::all_of(form.topo.edges.begin(), form.topo.edges.end(),
                                  [](const EdgeTable::Edge& e) { return e.count == 2; });
  return closed && !(std::abs(volume) / 6 > kNothing * size2 * std::sqrt(size2));
}

// The pieces of a closed cage, faces joined through their edges; 0 when some edge has one face only (an open
// cage, which gives a surface body).
std::size_t closed_pieces(const FormPatches& form) {
  std::vector<std::size_t> parent(form.cage.faces.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto root = [&parent](std::size_t f) {
    while (parent[f] != f) f = parent[f] = parent[parent[f]];
    return f;
  };
  for (const EdgeTable::Edge& e : form.topo.edges) {
    if (e.count != 2) return 0;
    parent[root(e.faces[0])] = root(e.faces[1]);
  }
  std::size_t pieces = 0;
  for (std::size_t f = 0; f < parent.size(); ++f) pieces += root(f) == f ? 1 : 0;
  return pieces;
}

}  // namespace

Result<ShapeHandle> build_form(const std::vector<Vec3>& verts, const std::vector<std::vector<Index>>& faces,
                               const std::vector<IndexPair>& creases) {
  // The cage's half and the kernel's run on one clock: a large cage counts against the time limit as a
  // whole, and the watchdog sees it should it ever stop heeding the break.
  const KernelOperation operation;
  auto patches = form_cage_patches(verts, faces, creases);
  if (!patches) return std::move(patches).take_error();
  if (encloses_nothing(*patches)) return fail("form has no volume");
  if (operation.overran()) return fail(kernel_time_limit_text());
  std::vector<FormPatch> grids = form_grids(*patches);
  if (operation.overran()) return fail(kernel_time_limit_text());
  // What is asked of the cage after the kernel's work is taken now, and the cage let go, so the kernel reuses
  // its memory; the grids' poles go the same way as they are handed over.
  const std::size_t pieces = closed_pieces(*patches);
  { const FormPatches done = std::move(*patches); }
  const double diagonal = poles_diagonal(grids);
  auto body = make_form_solid(std::move(grids), sewing_tolerance_of(diagonal));
  if (!body) return body;
  // A closed cage stands for solids, one per piece; sewn otherwise (a cage so small that the sewing gap spans
  // it), the surface would pass for a body of no volume.
  if (pieces > 0) {
    auto solids = count_solids(*body);
    if (!solids) return std::move(solids).take_error();
    if (static_cast<std::size_t>(*solids) != pieces) {
      if (diagonal < tolerance::kSmallestProfile)
        return fail("form is smaller than the modelling tolerance (0.0001 mm)");
      return fail("form did not close into a solid");
    }
  }
  return body;
}

}  // namespace korvel
