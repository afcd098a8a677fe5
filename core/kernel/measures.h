// A shape's volume, area and centre of mass, integrated so that the same shape always gives the same numbers and
// freeform faces are measured to the digits reported.
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

namespace korvel::kernel {

struct ShapeMeasures {
  double volume = 0;  // signed: negative for a solid whose faces point inwards
  double area = 0;
  gp_Pnt centre;  // of the volume
};

// Over every face (closed shells or not, shared faces counted). A face that is a whole patch of a freeform
// surface (a B-spline, Bezier or offset surface bounded by its parameter rectangle, as a form's patches and
// their offsets are, also after a STEP round trip) is integrated span by span at Gauss points of an order that
// is exact for cubic patches; the default quadrature misses such faces by up to a hundredth of their volume
// (offset surfaces) or some 1e-5 (cubic patches). Every other face, and every shape without such a face, is
// integrated as OpenCASCADE's properties do by default.
ShapeMeasures measure_shape(const TopoDS_Shape& shape);

// Whether the face is one whole patch of a freeform surface, with its parameter rectangle; the rectangle is
// written only when it is.
bool whole_freeform_patch(const TopoDS_Face& face, double& u0, double& u1, double& v0, double& v1);

}  // namespace korvel::kernel
