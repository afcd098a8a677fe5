// Faces proved sound from their own data, without OpenCASCADE's checker.
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>

namespace korvel::kernel {

// True only when the face is a plane bounded by one wire of three straight edges whose every stored
// point, curve and parameter curve agrees with the others well within its tolerance, and whose corners
// are far enough apart and the sides far enough from parallel that nothing but the corners can meet:
// then OpenCASCADE's checker finds nothing wrong with it either. False says only that this could not be
// shown here (anything else, or anything near a limit); the checker must then decide. A Mesh to Solid
// body has tens of thousands of such faces, and the checker's tables cost far more per face than this.
bool flat_triangle_proved_sound(const TopoDS_Face& face);

// The same for a form's patch: a cubic B-spline surface bounded by its own parameter rectangle, one wire of
// cubic Bezier edges, each on a border of every patch it bounds, each patch's border matching its curve
// within a small part of the edge's tolerance (their poles compared after cutting the border to the
// edge's stretch: a cubic piece lies within its poles' largest difference).
bool form_patch_proved_sound(const TopoDS_Face& face);

// True only when the shell is plainly one connected piece: faces listed once each, forwards or backwards,
// with no locations, every edge bounding one face or two different ones (always two in a solid), run in
// opposite directions by the two. OpenCASCADE's shell checks (connected; in a solid, closed and
// consistently oriented) then pass; false leaves them to the checker.
bool shell_proved_sound(const TopoDS_Shell& shell, bool in_solid);

}  // namespace korvel::kernel
