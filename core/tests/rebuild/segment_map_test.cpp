// Segments re-expressed in a placement frame or in another sketch plane.
#include <gtest/gtest.h>

#include <numbers>

#include "geom/segment_map.h"
#include "seg_text.h"

namespace korvel {
namespace {

const Frame2 quarter_turn{{5, 5}, {0, 1}, {-1, 0}};
constexpr double half_pi = std::numbers::pi / 2;

struct MapCase {
  const char* name;
  Seg in;
  const char* framed;  // through the quarter-turn frame
  const char* moved;   // into a plane whose origin is 10 further along the source x axis
};

TEST(SegmentMapping, FrameAndPlaneMappings) {
  const PlaneDef s{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  const PlaneDef t{{10, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  const MapCase cases[] = {
      {"line", seg::Line{{0, 0}, {10, 0}}, "line 5,5 5,15", "line -10,0 0,0"},
      {"arc", seg::Arc{{1, 0}, {0, 1}, {0.6, 0.8}}, "arc 5,6 4,5 4.2,5.6", "arc -9,0 -10,1 -9.4,0.8"},
      {"circle keeps radius", seg::Circle{{1, 1}, 3}, "circle 4,6 r3", "circle -9,1 r3"},
      {"ellipse turns", seg::Ellipse{{0, 0}, 4, 2, 0}, "ellipse 5,5 r4 r2 rot1.570796",
       "ellipse -10,0 r4 r2 rot1.570796"},
      {"empty spline", seg::Spline{}, "spline", "spline"},
      {"bezier", seg::Bezier{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, "bezier 5,5 5,6 5,7 5,8",
       "bezier -10,0 -9,0 -8,0 -7,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seg_text(map_segment_in_frame(c.in, quarter_turn, half_pi)), c.framed);
    EXPECT_EQ(seg_text(segment_to_plane(c.in, s, t, half_pi)), c.moved);
    EXPECT_EQ(seg_text(segment_to_plane(c.in, s, s, 0)), seg_text(c.in)) << "same plane, same coordinates";
    EXPECT_EQ(seg_text(clone_segment_rotated(c.in, 0)), seg_text(c.in));
  }
}

TEST(SegmentMapping, PlaneToTiltedPlaneProjects) {
  // Source: the XY plane. Target: the XZ plane (x along world x, normal -y, so its y is world z).
  const PlaneDef xy{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  const PlaneDef xz{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}};
  EXPECT_EQ(seg_text(segment_to_plane(seg::Line{{2, 3}, {4, 0}}, xy, xz, 0)), "line 2,0 4,0");
  const auto loops = loops_to_plane({{seg::Line{{1, 1}, {2, 2}}}, {seg::Circle{{3, 0}, 1}}}, xy, xz, 0);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(seg_text(loops[0][0]), "line 1,0 2,0");
  EXPECT_EQ(seg_text(loops[1][0]), "circle 3,0 r1");
}

}  // namespace
}  // namespace korvel
