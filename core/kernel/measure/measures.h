// A shape's volume, area and centre of mass, integrated so that the same shape always gives the same numbers and
// freeform faces are measured to the digits reported.
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <cstddef>
#include <vector>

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

// measure_shape's answer, kept with the shape (its place and side too) until forget_face_shares: for the finished
// bodies a rebuild measures again, never for a shape still being built (its faces may yet change).
ShapeMeasures kept_measures(const TopoDS_Shape& shape);

// A solid's volume as far as a threshold needs it, summed from each face's share about a fixed point (the
// origin), so that a face met again (the same face of a body a later feature changed elsewhere) is not integrated
// again: `volume` lies within `margin` of measure_shape's, which integrates about the mean of the vertices. The
// two sums take the same area on each face (a flat face's from its boundary, to some 1e-12 of it), and a face's
// share is affine in the reference point, so they differ by the shells' summed vector area (which closes to
// nothing on a closed shell, up to the quadrature's error) times the distance between the two points, and by
// rounding; the margin bounds both a thousandfold. `area` is measure_shape's to some 1e-12 of it (bit for bit
// where no face is flat): the same face shares summed in the same order. Where the sums do not follow
// measure_shape's (a whole freeform patch, an open shell, a face without a surface or neither forward nor
// reversed) the margin is infinite and only measure_shape can tell.
struct SolidEstimate {
  double volume = 0;
  double area = 0;
  double margin = 0;
};
SolidEstimate estimate_solid(const TopoDS_Shape& solid);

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

// Drops the faces' shares and the shapes' measures kept so far (and the shapes they keep alive); the answers stay
// the same.
void forget_face_shares();
// Drops the kept shares of every face but those of the shapes (the faces as the shapes hold them), and every
// shape's kept measures; the answers stay the same.
void keep_face_shares_of(const std::vector<TopoDS_Shape>& shapes);
// How many shares are kept: of the shape's faces, or in all when `of` is null.
std::size_t face_shares_kept(const TopoDS_Shape* of);
// Whether every kept share has the bits the face's integral gives now.
bool face_shares_kept_hold();

// Whether the face is one whole patch of a freeform surface, with its parameter rectangle; the rectangle is
// written only when it is.
bool whole_freeform_patch(const TopoDS_Face& face, double& u0, double& u1, double& v0, double& v1);

}  // namespace korvel::kernel
