// The checks shared by the offset operations: what they refuse before any work (numbers that are not finite, a
// wall that would collapse a rounded face or not fit a bending one) and what a result must hold to be taken.
#pragma once

#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include <string>

namespace korvel::kernel {

// Offsets by a number that is not finite never finish; they are refused before any work.
bool finite_or_fail(double value, const char* what);

bool is_valid(const TopoDS_Shape& s);

// A rounded face (cylinder, sphere, or a torus's tube) that a wall would offset into a line or a point,
// past it, or too close to it, or a freeform face bending tighter than the wall; the faces to remove are not offset
// and do not count.
struct Collapse {
  double radius = 0;  // 0: no face collapses
  double limit = 0;   // the thickest wall that every rounded face takes (0 or less: no wall fits)
};

// OpenCASCADE's offset does not fail on such a face: it searches without end, or makes a wrong body.
Collapse collapsing_radius(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double thickness);

std::string number_text(double v);

// The limit rounded down to four digits, so a wall of the printed thickness is taken.
std::string limit_text(double v);

// A shell candidate must be a valid shape with material in it, its faces pointing outwards: an inner wall
// removes material from the body, but not all of it; an outer wall is all new material, so it may well
// hold more than the body. An offset that went wrong comes out inside out (a negative volume), whose size
// alone would pass for a wall.
bool accepted_volume(double signed_v, double v0, double thickness);
bool accepted_shell(const TopoDS_Shape& r, double v0, double thickness);

// Whether a thickening of the signed distance along the faces' normals fits every face: a rounded face it would
// shrink past its axis, or a freeform face bending tighter than it, leaves no body to find. False with the text set.
bool thickness_fits(const TopoDS_Shape& faces, double distance);

// Whether a solid grown from faces by the signed distance along their normals holds them and their offsets, checked
// at points both ways, and, where they are whole freeform patches, the volume they sweep.
bool grown_wall_holds(const TopoDS_Shape& faces, const TopoDS_Shape& grown, double distance);

// Whether any face of the body other than the removed ones is freeform: not a plane, cylinder, cone, sphere or torus.
bool has_freeform_face(const TopoDS_Shape& body, const TopTools_ListOfShape& removed);

inline bool holds_solid(const TopoDS_Shape& s) { return TopExp_Explorer(s, TopAbs_SOLID).More(); }

// Every shell that stands outside a solid made a solid with its faces pointing outwards, when all of them are
// closed; otherwise the shape as it is.
TopoDS_Shape closed_shells_as_solids(const TopoDS_Shape& shape);

}  // namespace korvel::kernel
