// Freeform patch surfaces and their entries in the form-surface table (form_table.h), asked by the bounding box, the
// tessellation and the projection.
#pragma once

#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <vector>

#include "kernel/form/form_table.h"

namespace korvel::kernel {

// The surface of one freeform patch grid, carrying its own entry: a body kept after the table dropped
// the entry (past its cap) still meshes, measures and projects as it did when it was made.
// It declares no type of its own on purpose: OpenCASCADE's adaptors, intersectors and writers dispatch on
// the exact dynamic type, and take anything but Geom_BSplineSurface itself for an unknown surface (booleans
// then find no intersection and hand back the body unchanged). Its entry is reached by dynamic_cast.
class FormPatchSurface : public Geom_BSplineSurface {
 public:
  FormPatchSurface(const TColgp_Array2OfPnt& poles, const TColStd_Array1OfReal& uknots,
                   const TColStd_Array1OfReal& vknots, const TColStd_Array1OfInteger& umults,
                   const TColStd_Array1OfInteger& vmults, FormSurfaceInfo info);
  const FormSurfaceInfo& info() const { return info_; }

 private:
  FormSurfaceInfo info_;
};
DEFINE_STANDARD_HANDLE(FormPatchSurface, Geom_BSplineSurface)

// Registers a surface by identity; an existing entry stays as it is. Beyond 30000 entries the
// oldest are dropped first.
void register_form_surface(const Handle(Geom_Surface)& surface, int nu, int nv, std::vector<std::uint8_t> flags);

// True when no patch surface is registered and none was ever made: nothing can be a patch face.
bool form_table_empty();

// True when the face lies on a registered surface or on a patch surface (which carries its own entry);
// out, when given, receives a copy of the entry.
bool form_surface_info(const TopoDS_Face& face, FormSurfaceInfo* out);

// True when any face of the shape lies on a registered surface.
bool has_form_face(const TopoDS_Shape& shape);

// The fine box of a shape with patch faces; false when it has none or no box can be made.
bool form_bbox(const TopoDS_Shape& shape, double out[6]);

}  // namespace korvel::kernel
