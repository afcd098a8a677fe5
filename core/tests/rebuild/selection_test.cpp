// Sketch selections: curve conversion, chaining, picks, axis lines and paths.
#include <gtest/gtest.h>

#include "rebuild/selection.h"
#include "seg_text.h"

namespace korvel {
namespace {

using Texts = std::vector<std::string>;

// Checks how sketch curves become segments, are chained into paths, and give axis lines and points
// in model space. Small builders fill in only the fields a kind needs, and tables pair such input
// with the expected text. Results pass through seg_texts, so a wrong point, order or direction
// shows up as a differing string. The later tests compare ids, vectors and body indices directly.
Geom line(const char* id, Vec2 a, Vec2 b, bool construction = false) {
  Geom g;
  g.id = id;
  g.k = "line";
  g.a = a;
  g.b = b;
  g.construction = construction;
  return g;
}

// The centre comes first, then the start and the end. The arc runs counter-clockwise from a to b,
// so swapping the two asks for the other way round the circle.
Geom arc(const char* id, Vec2 c, Vec2 a, Vec2 b) {
  Geom g;
  g.id = id;
  g.k = "arc";
  g.c = c;
  g.a = a;
  g.b = b;
  return g;
}

Geom point(const char* id, Vec2 a) {
  Geom g;
  g.id = id;
  g.k = "point";
  g.a = a;
  return g;
}

// The rotation stays unset, and the cases expect it to read as rot0.
Geom ellipse(const char* id) {
  Geom g;
  g.id = id;
  g.k = "ellipse";
  g.c = Vec2{0, 0};
  g.r = 4;
  g.r2 = 2;
  return g;
}

struct ChainCase {
  const char* name;
  std::vector<Seg> in;
  Texts want;  // one text: the error
};

// The chain need not start at the first pick, and a segment is turned by swapping its ends. Where
// two lines meet only at their starts, it is the first that turns: 0,0 to 10,0 becomes 10,0 to
// 0,0, and the second carries on to 0,10.
TEST(ChainPathCurves, OrdersAndTurnsSegmentsEndToEnd) {
  // l2_against is stored from its far end, so the chain must turn it as well as move it behind l1.
  const seg::Line l1{{0, 0}, {10, 0}}, l2_against{{10, 10}, {10, 0}}, l3{{10, 10}, {0, 10}};
  const ChainCase cases[] = {
      {"picked out of order", {l2_against, l1, l3}, {"line 0,0 10,0", "line 10,0 10,10", "line 10,10 0,10"}},
      {"meeting only at their starts",
       {seg::Line{{0, 0}, {10, 0}}, seg::Line{{0, 0}, {0, 10}}},
       {"line 10,0 0,0", "line 0,0 0,10"}},
      {"closed loop starts at the first",
       {seg::Line{{0, 0}, {1, 0}}, seg::Line{{1, 0}, {1, 1}}, seg::Line{{1, 1}, {0, 0}}},
       {"line 0,0 1,0", "line 1,0 1,1", "line 1,1 0,0"}},
      {"arc reversed keeps its middle",
       {seg::Line{{0, 0}, {10, 0}}, seg::Arc{{20, 0}, {10, 0}, {15, 5}}},
       {"line 0,0 10,0", "arc 10,0 20,0 15,5"}},
      {"spline turned around",
       {seg::Spline{{{5, 5}, {3, 1}, {0, 0}}}, seg::Line{{5, 5}, {9, 9}}},
       {"spline 0,0 3,1 5,5", "line 5,5 9,9"}},
      {"within a millionth",
       {seg::Line{{0, 0}, {1, 0}}, seg::Line{{1.0000004, 0}, {2, 0}}},
       {"line 0,0 1,0", "line 1,0 2,0"}},
      {"one segment unchanged", {seg::Line{{3, 3}, {1, 1}}}, {"line 3,3 1,1"}},
      {"disjoint", {seg::Line{{0, 0}, {1, 0}}, seg::Line{{5, 5}, {6, 5}}}, {"path curves are not connected"}},
      {"a millionth apart is apart",
       {seg::Line{{0, 0}, {1, 0}}, seg::Line{{1.0000011, 0}, {2, 0}}},
       {"path curves are not connected"}},
  };
  // The last tolerance cases sit on either side of a millionth: a gap of 4e-7 joins, one of 1.1e-6
  // is refused. The text rounds 1.0000004 to 1, so it does not tell whether the joined ends were
  // moved together.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = chain_path_curves(c.in);
    if (r.ok())
      EXPECT_EQ(seg_texts(*r), c.want);
    else
      EXPECT_EQ(Texts{r.error()}, c.want);
  }
}

// With ids empty the drawable curves are taken and construction lines left out; with ids given,
// the picks decide, construction included.
struct CurveCase {
  const char* name;
  std::vector<Geom> geom;
  std::vector<std::string> ids;
  Texts want;
};

// Arc middles follow from the counter-clockwise sweep. From 0,10 to 10,0 that is 270 degrees, so
// the middle lies at 90 + 135 = 225 degrees, at -7.071068,-7.071068. Equal ends count as a full
// turn, not as an empty arc.
TEST(CurveSegments, ConvertPickedOrDrawableCurves) {
  Geom bad_arc = arc("b", {0, 0}, {1, 0}, {0, 1});
  // Without its centre the arc is an error for the whole list, even though a good line comes
  // before it.
  bad_arc.c.reset();
  Geom spline_poles;
  spline_poles.id = "sp";
  spline_poles.k = "spline";
  spline_poles.poles = std::vector<Vec2>{{0, 0}, {1, 1}, {2, 1}, {3, 0}};
  spline_poles.pts = std::vector<Vec2>{{0, 0}, {3, 0}};
  Geom spline_fit = spline_poles;
  // Three poles are too few for a bezier, so the fit points are used; with those removed as well,
  // the spline is an error.
  spline_fit.poles = std::vector<Vec2>{{0, 0}, {1, 1}, {3, 0}};
  Geom spline_bad = spline_fit;
  spline_bad.pts.reset();
  const CurveCase cases[] = {
      {"quarter arc middle", {arc("a", {0, 0}, {10, 0}, {0, 10})}, {}, {"arc 10,0 0,10 7.071068,7.071068"}},
      {"long way round", {arc("a", {0, 0}, {0, 10}, {10, 0})}, {}, {"arc 0,10 10,0 -7.071068,-7.071068"}},
      {"full turn middle opposite", {arc("a", {0, 0}, {5, 0}, {5, 0})}, {}, {"arc 5,0 5,0 -5,0"}},
      {"drawable skips construction and points",
       {line("c", {0, 0}, {1, 0}, true), point("p", {1, 1}), line("l", {0, 0}, {0, 1}), ellipse("e")},
       {},
       {"line 0,0 0,1", "ellipse 0,0 r4 r2 rot0"}},
      {"picks keep order, repeats, construction; unknown ids skipped",
       {line("c", {0, 0}, {1, 0}, true), line("l", {0, 0}, {0, 1})},
       {"l", "zz", "c", "l"},
       {"line 0,0 0,1", "line 0,0 1,0", "line 0,0 0,1"}},
      {"poles win when there are four", {spline_poles}, {}, {"bezier 0,0 1,1 2,1 3,0"}},
      {"fit points otherwise", {spline_fit}, {}, {"spline 0,0 3,0"}},
      {"bad spline", {spline_bad}, {}, {"bad spline"}},
      {"bad arc", {line("l", {0, 0}, {1, 0}), bad_arc}, {}, {"bad arc"}},
      {"nothing matched", {line("l", {0, 0}, {1, 0})}, {"x"}, {"no curves picked"}},
      {"only points", {point("p", {0, 0})}, {}, {"no curves picked"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = curve_segments(c.geom, c.ids);
    if (r.ok())
      EXPECT_EQ(seg_texts(*r), c.want);
    else
      EXPECT_EQ(Texts{r.error()}, c.want);
  }
}

// Unlike curve_segments, a path drops ellipses without an error, and the remaining curves are then
// chained. Picking d before c therefore still gives c first.
TEST(ResolvePath, SkipsEllipsesAndChains) {
  const CurveCase cases[] = {
      {"only an ellipse and points", {ellipse("e"), point("p", {1, 1})}, {}, {"path has no curves"}},
      {"construction by id is used",
       {line("c", {0, 0}, {1, 0}, true), line("d", {1, 0}, {2, 0})},
       {"d", "c"},
       {"line 0,0 1,0", "line 1,0 2,0"}},
      {"ellipse skipped between lines",
       {line("a", {0, 0}, {1, 0}), ellipse("e"), line("b", {2, 0}, {1, 0})},
       {},
       {"line 0,0 1,0", "line 1,0 2,0"}},
      {"not connected", {line("a", {0, 0}, {1, 0}), line("b", {3, 0}, {4, 0})}, {}, {"path curves are not connected"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = resolve_path(c.geom, c.ids);
    if (r.ok())
      EXPECT_EQ(seg_texts(*r), c.want);
    else
      EXPECT_EQ(Texts{r.error()}, c.want);
  }
}

// Eight definitions go in and five segments come out. The text, the arc without a middle and the
// capitalised Line, which has no ends, are left out silently rather than reported.
TEST(SegmentFromDef, ConvertsKnownKindsWithTheirValues) {
  const auto def = [](const char* k) {
    SegDef d;
    d.k = k;
    return d;
  };
  SegDef l = def("line"), a = def("arc"), a_no_m = def("arc"), c = def("circle"), e = def("ellipse"), s = def("spline"),
         t = def("text");
  l.a = Vec2{0, 0};
  l.b = Vec2{1, 0};
  // Both arcs share their ends, so only the missing middle sets them apart.
  a.a = a_no_m.a = Vec2{1, 0};
  a.b = a_no_m.b = Vec2{0, 1};
  a.m = Vec2{0.6, 0.8};
  c.c = e.c = Vec2{2, 2};
  c.r = e.r = 3;
  e.r2 = 1;
  s.pts = std::vector<Vec2>{{0, 0}, {1, 2}};
  const std::vector<SegDef> loop = {l, t, a, a_no_m, c, e, s, def("Line")};
  EXPECT_EQ(seg_texts(loop_segments(loop)), (Texts{"line 0,0 1,0", "arc 1,0 0,1 0.6,0.8", "circle 2,2 r3",
                                                   "ellipse 2,2 r3 r1 rot0", "spline 0,0 1,2"}));
}

TEST(CurveIdLists, RemoveAxisAndPathCurves) {
  // Every repeat of the axis id goes, not just the first.
  EXPECT_EQ(curves_except({"a", "ax", "b", "ax"}, "ax"), (std::vector<std::string>{"a", "b"}));
  // An id found only in the path, such as z, has no effect.
  EXPECT_EQ(curves_not_in({"a", "b", "c"}, PathRef{"s", {"b", "z"}}), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(curves_not_in({"a", "b"}, PathRef{"s", {}}), (std::vector<std::string>{"a", "b"}));
}

TEST(ResolveAxis, LineEndsInModelSpace) {
  // Two lines share the id ax to show that the first one wins, and z has no length.
  const std::vector<Geom> geom = {line("ax", {0, 0}, {0, 20}), line("ax", {5, 5}, {6, 6}), line("z", {3, 3}, {3, 3})};
  Geom circle;
  circle.id = "ci";
  circle.k = "circle";
  circle.c = Vec2{1, 1};
  circle.r = 2;
  std::vector<Geom> all = geom;
  all.push_back(circle);
  arc("ar", {0, 0}, {10, 0}, {0, 10});
  all.push_back(arc("ar", {0, 0}, {10, 0}, {0, 10}));
  // The sketch entry is given the addresses of both lists, so they must outlive the calls below.
  const std::vector<Region> regions;
  // A sketch on the plane x = 5 whose x axis runs along world y.
  const SketchEntry sketch{&all, &regions, PlaneDef{{5, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
  auto ax = resolve_axis(sketch, "ax");
  ASSERT_TRUE(ax.ok());
  EXPECT_EQ(ax->origin, (Vec3{5, 0, 0}));
  EXPECT_EQ(ax->direction, (Vec3{0, 0, 1}));  // the first line of that id, y = normal × x = z
  // A line without length still resolves, with a zero direction, so success alone does not promise
  // a usable axis.
  auto degenerate = resolve_axis(sketch, "z");
  ASSERT_TRUE(degenerate.ok());
  EXPECT_EQ(degenerate->direction, (Vec3{0, 0, 0}));
  auto through_arc_ends = resolve_axis(sketch, "ar");
  ASSERT_TRUE(through_arc_ends.ok());
  // The ends run from 10,0 to 0,10, a unit direction of -0.7071,0.7071 in the sketch. Sketch x is
  // world y here, hence the negative value.
  EXPECT_NEAR(through_arc_ends->direction[1], -std::sqrt(0.5), 1e-12);
  EXPECT_EQ(resolve_axis(sketch, "ci").error(), "axis must be a line");
  EXPECT_EQ(resolve_axis(sketch, "none").error(), "axis line not found in sketch");
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// Selecting a point and placing it are separate steps: a point without a position can be selected
// but gives no model position.
TEST(PointSelections, CentresPointsAndTheirModelPositions) {
  std::vector<Geom> geom;
  const auto add = [&](const char* id, const char* k, std::optional<Vec2> a, bool center) {
    Geom g;
    g.id = id;
    g.k = k;
    g.a = a;
    g.center = center;
    geom.push_back(g);
  };
  add("p1", "point", Vec2{1, 2}, false);
  add("c1", "point", Vec2{3, 4}, true);
  // Flagged as a centre, yet a line, so neither selection may return it.
  add("l1", "line", Vec2{9, 9}, true);
  add("c2", "point", std::nullopt, true);
  add("p2", "point", Vec2{5, 6}, false);
  const auto ids = [](const std::vector<const Geom*>& gs) {
    std::vector<std::string> out;
    for (const Geom* g : gs) out.push_back(g->id);
    return out;
  };
  EXPECT_EQ(ids(select_center_points(geom)), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(ids(select_sketch_points(geom)), (std::vector<std::string>{"p1", "c1", "c2", "p2"}));
  // A plane at z = 7 whose x runs along world y: (u, v) lands at (-v, u, 7).
  const PlaneDef plane{{0, 0, 7}, {0, 1, 0}, {0, 0, 1}};
  // c1 at 3,4 lands at -4,3,7, and c2 drops out because it has no position.
  EXPECT_EQ(sketch_points_3d(select_center_points(geom), plane), (std::vector<Vec3>{{-4, 3, 7}}));
  // Pattern points take centres and plain points alike, in sketch order.
  EXPECT_EQ(pattern_points_3d(geom, plane), (std::vector<Vec3>{{-2, 1, 7}, {-4, 3, 7}, {-6, 5, 7}}));
}

// Body 0 is the base and there are three bodies, so 5 is out of range and only 2 is left. Order
// and repeats are kept as given.
TEST(CombineToolBodies, LeavesOutBaseAndMissingBodies) {
  EXPECT_EQ(combine_tool_bodies({2, 0, 5}, 0, 3), (std::vector<Index>{2}));
  EXPECT_EQ(combine_tool_bodies({1, 1, 2}, 0, 3), (std::vector<Index>{1, 1, 2}));
  EXPECT_TRUE(combine_tool_bodies({}, 0, 3).empty());
}

}  // namespace
}  // namespace korvel
