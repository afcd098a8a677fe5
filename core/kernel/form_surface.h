// What the bounding box, the tessellation and the projection ask of freeform patch surfaces.
#pragma once

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <vector>

namespace korvel::kernel {

// A registered patch surface: its span counts and one sharp flag per boundary span (the nv spans
// of u = 0, of u = nu, then the nu spans of v = 0, of v = nv).
struct FormSurfaceInfo {
  int nu = 0;
  int nv = 0;
  std::vector<std::uint8_t> flags;
};

// True when no patch surface is registered (looked at under the table's own lock).
bool form_table_empty();

// Copies the info of the face's surface when it is a registered patch; false otherwise.
bool form_surface_info(const TopoDS_Face& face, FormSurfaceInfo& out);

// Fills out (xmin, ymin, zmin, xmax, ymax, zmax) for a shape with patch faces; false when it has none.
bool form_bbox(const TopoDS_Shape& shape, double out[6]);

}  // namespace korvel::kernel
