// The smooth-seam test between freeform patch faces: which border spans are sharp and whether the
// normals of the two faces agree along their shared edge.
#include "kernel/form/form_seam.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <span>

#include "kernel/base/tolerances.h"
#include "kernel/form/form_surface.h"

namespace korvel::kernel {
namespace {

using tolerance::kSmoothSeamAngle;

// Which boundary span of a patch the parameter point (u, v) lies on, as an index into its flags;
// -1 when it lies on no boundary.
int boundary_span(const FormSurfaceInfo& info, double u, double v) {
  const int nu = info.nu, nv = info.nv;
  const double t = std::max(nu, nv) * 1e-6;
  auto clamp_span = [](double x, int n) { return std::clamp(static_cast<int>(std::floor(x)), 0, n - 1); };
  if (std::abs(u) < t) return clamp_span(v, nv);
  if (std::abs(u - nu) < t) return nv + clamp_span(v, nv);
  if (std::abs(v) < t) return 2 * nv + clamp_span(u, nu);
  if (std::abs(v - nv) < t) return 2 * nv + nu + clamp_span(u, nu);
  return -1;
}

// Whether (u, v) lies on a boundary span of the patch grid: -1 on none or unknown flags, else its flag.
int span_flag(const FormSurfaceInfo& info, const gp_Pnt2d& uv) {
  if (info.flags.size() != static_cast<std::size_t>(2 * (info.nu + info.nv))) return -1;
  const int span = boundary_span(info, uv.X(), uv.Y());
  return span < 0 ? -1 : info.flags[static_cast<std::size_t>(span)] != 0;
}

gp_Vec surface_normal(const TopoDS_Face& face, const gp_Pnt2d& uv) {
  BRepAdaptor_Surface surface(face, /*Restriction=*/false);
  gp_Pnt p;
  gp_Vec du, dv;
  surface.D1(uv.X(), uv.Y(), p, du, dv);
  gp_Vec n = du.Crossed(dv);
  if (face.Orientation() == TopAbs_REVERSED) n.Reverse();
  return n;
}

}  // namespace

bool form_seam_is_smooth(const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces, const TopoDS_Edge& edge,
                         TopoDS_Face& a, TopoDS_Face& b) {
  if (form_table_empty()) return false;
  if (!edge_faces.Contains(edge) || BRep_Tool::Degenerated(edge)) return false;
  const TopTools_ListOfShape& faces = edge_faces.FindFromKey(edge);
  if (faces.Extent() != 2) return false;
  a = TopoDS::Face(faces.First());
  b = TopoDS::Face(faces.Last());
  if (a.IsSame(b)) return false;
  FormSurfaceInfo info_a, info_b;
  if (!form_surface_info(a, &info_a) || !form_surface_info(b, &info_b)) return false;
  double fa, la, fb, lb;
  Handle(Geom2d_Curve) ca = BRep_Tool::CurveOnSurface(edge, a, fa, la);
  Handle(Geom2d_Curve) cb = BRep_Tool::CurveOnSurface(edge, b, fb, lb);
  if (ca.IsNull() || cb.IsNull()) return false;
  const int flag_a = span_flag(info_a, ca->Value((fa + la) / 2)), flag_b = span_flag(info_b, cb->Value((fb + lb) / 2));
  if (flag_a == 1 || flag_b == 1) return false;
  // Along a span the cage joins without a crease, the patches' normals may part by a few degrees next to
  // its ends (a crease's corner): only a fold along the whole span keeps a line, else a line would run from
  // the corner into the smooth surface.
  const bool cage_joined = flag_a == 0 && flag_b == 0;
  int compared = 0;
  static constexpr double kAll[] = {0.1, 0.35, 0.65, 0.9}, kMiddle[] = {0.5};
  for (double f : cage_joined ? std::span<const double>(kMiddle) : std::span<const double>(kAll)) {
    gp_Vec na = surface_normal(a, ca->Value(fa + f * (la - fa)));
    gp_Vec nb = surface_normal(b, cb->Value(fb + f * (lb - fb)));
    if (na.Magnitude() < 1e-12 || nb.Magnitude() < 1e-12) continue;
    if (na.Angle(nb) > kSmoothSeamAngle) return false;
    ++compared;
  }
  return compared > 0;
}

bool is_smooth_form_seam(const TopoDS_Edge& edge, const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces) {
  try {
    TopoDS_Face a, b;
    return form_seam_is_smooth(edge_faces, edge, a, b);
  } catch (...) {
    return false;
  }
}

}  // namespace korvel::kernel
