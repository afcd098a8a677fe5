// Freeform patch grids made into B-spline faces and sewn into the form's body.
#include "kernel/occt_form.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/form_surface.h"
#include "kernel/guard.h"
#include "kernel/occt_stitch.h"
#include "kernel/registry.h"

using namespace korvel::kernel;

namespace {

// Knots 0, 1, ..., n with the end knots clamped and every inner knot at multiplicity 3: each span is
// one cubic Bezier piece, joined to the next with position continuity only.
void bezier_knots(int n, TColStd_Array1OfReal& knots, TColStd_Array1OfInteger& mults) {
  for (int k = 0; k <= n; ++k) {
    knots.SetValue(k + 1, k);
    mults.SetValue(k + 1, k == 0 || k == n ? 4 : 3);
  }
}

// Lowers each inner knot to multiplicity 1, else 2, where the surface stays within the tolerance.
void smooth_knots(const Handle(FormPatchSurface)& s, double tolerance) {
  for (int k = s->NbUKnots() - 1; k >= 2; --k)
    if (!s->RemoveUKnot(k, 1, tolerance)) s->RemoveUKnot(k, 2, tolerance);
  for (int k = s->NbVKnots() - 1; k >= 2; --k)
    if (!s->RemoveVKnot(k, 1, tolerance)) s->RemoveVKnot(k, 2, tolerance);
}

}  // namespace

extern "C" int occt_form(int npatches, const int* dims, const double* poles, const std::uint8_t* flags,
                         double tolerance) {
  return guarded(0, [&] {
    if (npatches < 1) {
      set_last_error("form has no faces");
      return 0;
    }
    if (dims == nullptr || poles == nullptr || flags == nullptr || !(tolerance > 0) || !std::isfinite(tolerance)) {
      set_last_error("invalid form input");
      return 0;
    }
    // The spans are checked first, so no read below runs past what the caller could have passed.
    constexpr int kMaxSpans = 1 << 14;
    for (int p = 0; p < npatches; ++p) {
      const int u = dims[2 * p], v = dims[2 * p + 1];
      if (u < 1 || v < 1 || u > kMaxSpans || v > kMaxSpans) {
        set_last_error("form patch has an invalid number of spans");
        return 0;
      }
    }
    TopoDS_Builder builder;
    TopoDS_Compound faces;
    builder.MakeCompound(faces);
    std::size_t pole_at = 0, flag_at = 0;
    for (int p = 0; p < npatches; ++p) {
      const int u = dims[2 * p], v = dims[2 * p + 1];
      std::vector<std::uint8_t> sharp(flags + flag_at, flags + flag_at + 2 * (u + v));
      flag_at += sharp.size();
      TColgp_Array2OfPnt grid(1, 3 * u + 1, 1, 3 * v + 1);
      for (int i = 0; i <= 3 * u; ++i)
        for (int j = 0; j <= 3 * v; ++j, ++pole_at)
          grid.SetValue(i + 1, j + 1, gp_Pnt(poles[3 * pole_at], poles[3 * pole_at + 1], poles[3 * pole_at + 2]));
      TColStd_Array1OfReal uknots(1, u + 1), vknots(1, v + 1);
      TColStd_Array1OfInteger umults(1, u + 1), vmults(1, v + 1);
      bezier_knots(u, uknots, umults);
      bezier_knots(v, vknots, vmults);
      Handle(FormPatchSurface) surface =
          new FormPatchSurface(grid, uknots, vknots, umults, vmults, FormSurfaceInfo{u, v, sharp});
      smooth_knots(surface, tolerance);
      // Entered before its face is made: a patch whose face fails stays known.
      form_cache_put(surface, u, v, std::move(sharp));
      BRepBuilderAPI_MakeFace face(surface, 1e-7);
      if (!face.IsDone()) {
        set_last_error("form face could not be built");
        return 0;
      }
      builder.Add(faces, face.Face());
    }
    const int loose = registry_put(faces);
    if (loose == 0) return 0;
    const int sewn = occt_stitch(1, &loose, tolerance);
    registry_erase(loose);
    return sewn;
  });
}
