// The smooth-seam test between two freeform patch faces, shared by the display mesh and the projection.
#pragma once

#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

namespace korvel::kernel {

// True when the edge is shared by exactly two patch faces (a and b receive them) whose normals agree
// within 5 degrees along it and neither face marks that border as sharp. May raise kernel exceptions.
bool form_seam_is_smooth(const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces, const TopoDS_Edge& edge,
                         TopoDS_Face& a, TopoDS_Face& b);

// The same test for callers that only want the answer; a kernel exception counts as not smooth.
bool is_smooth_form_seam(const TopoDS_Edge& edge, const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces);

}  // namespace korvel::kernel
