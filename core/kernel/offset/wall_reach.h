// Where an inward wall meets itself across a body, and the wall's material built without the offset builder.
#pragma once

#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>

#include <optional>
#include <vector>

#include "kernel/naming/naming.h"

namespace korvel::kernel {

// Two flat faces of the body facing each other across its material, so close that walls grown inwards from
// them meet: both kept (the walls meet halfway, `limit` = width / 2) or one of them open (the kept one's wall
// reaches the open face, `limit` = width). The pair with the smallest limit; none when no wall reaches.
struct WallMeeting {
  double width = 0;  // between the two faces; 0: no pair meets
  bool open_side = false;
  double limit = 0;  // the walls of this pair meet from this thickness on
};
WallMeeting meeting_walls(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall);

// Whether two faces that share no edge come near enough for their walls to meet (within twice the wall of each
// other when both are kept, within the wall when one is open). When none do, the walls cannot meet across the body
// and the volume check below has nothing to find.
bool walls_may_meet(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall);

// Whether the wall lies within the modelling tolerance of the limit, where the cavity between the pair has
// no width and neither a hollow nor a full body is well defined.
bool wall_at_limit(const WallMeeting& m, double wall);

// The pieces whose union holds, within the body, all of the body's material that lies within `wall` of a face not
// removed: every such face's slab of that depth, a round bar along every inward corner edge and a ball at each of
// its ends (what an inward offset with rounded joins leaves). Each piece comes with the names of its faces: a
// slab's far face is made from its face, a bar is the round on its edge, a ball the corner at its vertex. Nothing
// when a piece cannot be made, or the body has faces of kinds whose slabs cannot be trusted.
struct WallPieces {
  TopTools_ListOfShape pieces;
  std::vector<NamedInput> named;
};
std::optional<WallPieces> wall_pieces(const TopoDS_Shape& body, const NamedInput& named,
                                      const TopTools_ListOfShape& removed, double wall);

// The volume of that material, measured by cutting the pieces from the body: the volume a shell of that wall keeps,
// and the body's volume less that of its inward offset when nothing is removed. Nothing when the pieces or the cut
// cannot be made.
std::optional<double> wall_material_volume(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall);
std::optional<double> wall_material_volume(const TopoDS_Shape& body, const WallPieces& pieces);

// That material as a solid, the body less the part of it no piece reaches, named after the body's faces and the
// pieces'; the null shape when a boolean fails.
TopoDS_Shape wall_material_solid(const NamedInput& body, const WallPieces& pieces, Names& names);

// The outward normal of the face at the point of the edge at parameter t; false where the surface has none there.
bool normal_along(const TopoDS_Edge& edge, const TopoDS_Face& face, double t, gp_Dir& n);

// How much more material the walls hold, at most, where they meet an open face slanted than the pieces above do: a
// joined shell carries the wall of a kept face on to the open face, past the slab standing on the face's edge, by a
// wedge of a half wall squared times the cotangent of the angle between the two faces' normals along the edge (none
// where they meet square or the kept face leans over the opening).
double carried_wall_volume(const TopoDS_Shape& body, const TopTools_ListOfShape& removed, double wall);

// Relative agreement of two volumes of the same body, within the modelling accuracy of the checks above.
bool volumes_agree(double a, double b, double scale);

}  // namespace korvel::kernel
