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

// Over every face (closed shells or not, shared faces counted). A shape of planes, cylinders and cones bounded by
// lines and conics is integrated as OpenCASCADE's properties do by default, which is exact for it. Otherwise a face
// that is a whole patch of a freeform surface (a B-spline, Bezier or offset surface bounded by its parameter
// rectangle, as a form's patches, a loft's sides and their offsets are, also after a STEP round trip) is integrated
// span by span, each span halved until its Gauss sums hold (the default quadrature misses such faces by up to a
// hundredth of their volume for offset surfaces, and a sheared loft's area by some 1e-2); each plain face as
// OpenCASCADE does by default, and every other face by OpenCASCADE's adaptive integration to a set precision.
ShapeMeasures measure_shape(const TopoDS_Shape& shape);

// A face's share of its solid's volume about the origin and of its area; `follows` is false for a face the
// estimate's sums cannot take as it is (a whole freeform patch, no surface, neither forward nor reversed).
struct FaceShare {
  double volume = 0;
  double area = 0;
  bool follows = false;
};
// The share estimate_solid sums: flat_face_share's where it answers (within some 1e-12 of the area, and of the area
// times the face's reach from the origin, of the integral's), integrated_face_share's elsewhere.
FaceShare face_share(const TopoDS_Face& face);
// The share as OpenCASCADE's properties integrate the face.
FaceShare integrated_face_share(const TopoDS_Face& face);
// A flat face's share from its boundary alone, without the parameter curves OpenCASCADE would project for edges
// that keep none on a plane (again on every call): the curves the edges keep on the plane, or their 3D curves laid
// on it, bound the area OpenCASCADE's points integrate, and the cones over it from the origin hold a third of the
// plane's height over the origin times that area. False, and `out` untouched, where the boundary cannot say it as
// the integral would: not a plane, an edge without a curve, a degenerate, seam or internal edge, a curve other than
// a line or a conic (on a spline OpenCASCADE's default points miss by up to some thousandths, which the sums follow),
// a wire that does not close, a place that scales or mirrors, an area not positive. integrated_face_share answers
// those.
bool flat_face_share(const TopoDS_Face& face, FaceShare& out);

// Whether the face is one whole patch of a freeform surface, with its parameter rectangle; the rectangle is
// written only when it is.
bool whole_freeform_patch(const TopoDS_Face& face, double& u0, double& u1, double& v0, double& v1);

}  // namespace korvel::kernel
