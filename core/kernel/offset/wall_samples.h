// Points spread over a body's faces, what the faces' bending there allows a wall, and a wall built by any means
// held against the body at such points: the shell's and the offset's check where no closed form of the wall's
// material exists (freeform faces).
#pragma once

#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <optional>
#include <vector>

namespace korvel::kernel {

// A point of a face with the face's normal out of the material and its principal curvatures about that normal
// (negative where the face bulges outwards, as a ball does); `weight` is the area it stands for in a Gauss sum.
struct SurfaceSample {
  gp_Pnt point;
  gp_Dir out;
  double k1 = 0, k2 = 0;
  bool bends = false;  // whether the curvatures are defined there
  double weight = 0;
};

// Gauss points of the face, `per_span` a side in every span: of a whole freeform patch's knot spans (`by_knots`), or
// of a 2 x 2 grid over the face's parameter box; kept where they fall in the face.
std::vector<SurfaceSample> face_samples(const TopoDS_Face& face, int per_span, bool by_knots);

// The radius below which a face of the body, other than the removed ones, folds under a wall of the signed
// thickness (positive: laid inwards): the smallest radius of a freeform face bulging outwards (inwards for a wall
// laid outwards). Planes, cylinders, cones, spheres and tori are left to their exact radii. 0: none folds.
double least_freeform_fold_radius(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double thickness);

// The volume a wall of the signed thickness sweeps along the normals of the body's faces other than the removed
// ones, when each of them is a whole freeform patch and the wall folds nowhere: what a skin offset face by face
// without joins holds. None otherwise.
std::optional<double> swept_wall_volume(const TopoDS_Shape& body, const TopTools_ListOfShape& removed,
                                        double thickness);

// Whether the result holds the wall of the signed thickness on the body's faces other than the removed ones, checked
// at points both ways: every kept face's point lies on the result (when the result keeps the body's skin) and so
// does its point the wall away along the normal (unless another face is nearer there, which trims the wall); every
// point of the result's faces lies on the body's skin, or the wall away from it, or on an open face within the wall.
bool wall_holds(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, const TopoDS_Shape& result,
                double thickness, bool keeps_skin);

}  // namespace korvel::kernel
