// Re-expressing sketch segments in another 2D frame: a placement in the plane, or another sketch plane.
#pragma once

#include <vector>

#include "model/records.h"
#include "occt/segment.h"

namespace korvel {

// A 2D placement: p ↦ o + p.x·X + p.y·Y.
struct Frame2 {
  Vec2 o{}, x{1, 0}, y{0, 1};
};

// Every point placed through the frame; radii kept; an ellipse turns by `angle` (the frame's rotation).
Seg map_segment_in_frame(const Seg& s, const Frame2& frame, double angle);
// A copy with the points unchanged; an ellipse turns by `angle`.
Seg clone_segment_rotated(const Seg& s, double angle);
// A segment of plane `from` in the 2D coordinates of plane `to` (points off `to` are projected onto it).
Seg segment_to_plane(const Seg& s, const PlaneDef& from, const PlaneDef& to, double angle);
// segment_to_plane over every segment of every loop.
std::vector<std::vector<Seg>> loops_to_plane(const std::vector<std::vector<Seg>>& loops, const PlaneDef& from,
                                             const PlaneDef& to, double angle);

}  // namespace korvel
