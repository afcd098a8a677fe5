// The patch surfaces and their entries in the layer's form-surface table, and the fine bounding box of bodies with
// patch faces.
#include "kernel/form/form_surface.h"

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/runtime/kernel_state.h"

namespace korvel::kernel {
namespace {

// The entry a patch surface carries itself, for one whose table entry was dropped.
const FormSurfaceInfo* own_entry(const Handle(Geom_Surface)& surface) {
  if (auto patch = Handle(FormPatchSurface)::DownCast(surface)) return &patch->info();
  return nullptr;
}

}  // namespace

FormPatchSurface::FormPatchSurface(const TColgp_Array2OfPnt& poles, const TColStd_Array1OfReal& uknots,
                                   const TColStd_Array1OfReal& vknots, const TColStd_Array1OfInteger& umults,
                                   const TColStd_Array1OfInteger& vmults, FormSurfaceInfo info)
    : Geom_BSplineSurface(poles, uknots, vknots, umults, vmults, 3, 3), info_(std::move(info)) {
  kernel_state().forms.note_patch_surface_made();
}

void register_form_surface(const Handle(Geom_Surface)& surface, int nu, int nv, std::vector<std::uint8_t> flags) {
  kernel_state().forms.put(surface, FormSurfaceInfo{nu, nv, std::move(flags)});
}

bool form_table_empty() { return kernel_state().forms.empty(); }

bool form_surface_info(const TopoDS_Face& face, FormSurfaceInfo* out) {
  // The located form keeps the stored surface object; the plain form copies it for moved faces.
  TopLoc_Location loc;
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face, loc);
  FormTable& table = kernel_state().forms;
  for (int i = 0; i < 4 && !surface.IsNull(); ++i) {
    if (table.find(surface.get(), out)) return true;
    if (const FormSurfaceInfo* own = own_entry(surface)) {
      if (out != nullptr) *out = *own;
      return true;
    }
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) {
      surface = trimmed->BasisSurface();
    } else if (auto offset = Handle(Geom_OffsetSurface)::DownCast(surface)) {
      surface = offset->BasisSurface();
    } else {
      break;
    }
  }
  return false;
}

bool has_form_face(const TopoDS_Shape& shape) {
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
    if (form_surface_info(TopoDS::Face(ex.Current()), nullptr)) return true;
  }
  return false;
}

bool form_bbox(const TopoDS_Shape& shape, double out[6]) {
  try {
    if (!has_form_face(shape)) return false;
    // The exact box of the surfaces, neither widened by a mesh's deflection and the faces' tolerances nor
    // by control points standing off the surface. OpenCASCADE's optimal box of a B-spline face is exact
    // but slow, so it is asked only of the faces that may reach past what is known: points on the
    // surfaces (at their knots and between) make an inner box, and a whole patch face lies within the
    // box of its poles, so a face whose poles stay inside the inner box adds nothing.
    Bnd_Box inner;
    std::vector<TopoDS_Face> unsure;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
      const TopoDS_Face& face = TopoDS::Face(ex.Current());
      TopLoc_Location loc;
      Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(face, loc));
      if (s.IsNull() || !BRep_Tool::NaturalRestriction(face)) {
        BRepBndLib::AddOptimal(face, inner, /*useTriangulation=*/false, /*useShapeTolerance=*/false);
        continue;
      }
      const gp_Trsf place = loc.Transformation();
      const int nu = s->NbUKnots(), nv = s->NbVKnots();
      for (int i = 1; i <= 2 * nu - 1; ++i)
        for (int j = 1; j <= 2 * nv - 1; ++j) {
          const double u = i % 2 ? s->UKnot((i + 1) / 2) : (s->UKnot(i / 2) + s->UKnot(i / 2 + 1)) / 2;
          const double v = j % 2 ? s->VKnot((j + 1) / 2) : (s->VKnot(j / 2) + s->VKnot(j / 2 + 1)) / 2;
          inner.Add(s->Value(u, v).Transformed(place));
        }
      unsure.push_back(face);
    }
    if (inner.IsVoid()) return false;
    const double slack = 1e-9 * std::max(1.0, std::sqrt(inner.SquareExtent()));
    for (const TopoDS_Face& face : unsure) {
      TopLoc_Location loc;
      Handle(Geom_BSplineSurface) s = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(face, loc));
      Bnd_Box poles;
      const TColgp_Array2OfPnt& p = s->Poles();
      for (int i = p.LowerRow(); i <= p.UpperRow(); ++i)
        for (int j = p.LowerCol(); j <= p.UpperCol(); ++j) poles.Add(p(i, j));
      if (!loc.IsIdentity()) poles = poles.Transformed(loc.Transformation());
      double a[6], b[6];
      poles.Get(a[0], a[1], a[2], a[3], a[4], a[5]);
      inner.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
      bool reaches = false;
      for (int k = 0; k < 3; ++k) reaches = reaches || a[k] < b[k] - slack || a[k + 3] > b[k + 3] + slack;
      if (reaches) BRepBndLib::AddOptimal(face, inner, /*useTriangulation=*/false, /*useShapeTolerance=*/false);
    }
    inner.SetGap(0.0);
    inner.Get(out[0], out[1], out[2], out[3], out[4], out[5]);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace korvel::kernel
