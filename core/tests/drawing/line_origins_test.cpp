// What each projected line was drawn from: the body's key, the model edge's name and the names of the corners at
// its ends, so a dimension placed on a corner, an edge or a circle of a view finds it again after an edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "block_documents.h"
#include "drawing/projection.h"
#include "kernel/occt.h"

namespace korvel {
namespace {

using testing::num;

const ViewReq kFront{{0, 0, 1}, {1, 0, 0}, std::nullopt};

std::string pt(double x, double y) { return "[" + num(x) + "," + num(y) + "]"; }

// A w x 50 plate 20 thick whose sketch names its sides ("front" along y = 0, "right", "back", "left") and its hole
// ("hole", radius r at (cx, 25); none where r is 0); with `notch`, a cut 20 wide through the middle of the front
// side follows. The feature list is left open for more.
std::string plate_features(double w, double cx, double r, bool notch = false) {
  const auto line = [](const char* id, const std::string& a, const std::string& b) {
    return std::string(R"({"id":")") + id + R"(","k":"line","a":)" + a + R"(,"b":)" + b + "}";
  };
  const auto seg = [](const std::string& a, const std::string& b) {
    return R"({"k":"line","a":)" + a + R"(,"b":)" + b + "}";
  };
  const std::string p0 = pt(0, 0), p1 = pt(w, 0), p2 = pt(w, 50), p3 = pt(0, 50);
  const std::string circle = R"({"k":"circle","c":)" + pt(cx, 25) + R"(,"r":)" + num(r) + "}";
  const bool hole = r > 0;
  std::string doc = R"({"features":[{"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],)"
                    R"("normal":[0,0,1]},"geom":[)" +
                    line("front", p0, p1) + "," + line("right", p1, p2) + "," + line("back", p2, p3) + "," +
                    line("left", p3, p0) +
                    (hole ? R"(,{"id":"hole","k":"circle","c":)" + pt(cx, 25) + R"(,"r":)" + num(r) + "}" : "") +
                    R"(],"regions":[{"loops":[[)" + seg(p0, p1) + "," + seg(p1, p2) + "," + seg(p2, p3) + "," +
                    seg(p3, p0) + "]" + (hole ? ",[" + circle + "]" : "") +
                    R"(]}]},{"id":"e1","type":"extrude","sketch":"s1","distance":20,"operation":"new"})";
  if (notch) doc += "," + testing::block_features({w / 2 - 10, -10, w / 2 + 10, 10, 0, 20, {}, "cut"}, 2);
  return doc;
}

std::string plate(double w, double cx, double r, bool notch = false) { return plate_features(w, cx, r, notch) + "]}"; }

std::vector<ViewLines> project(const std::string& doc, const std::vector<ViewReq>& views) {
  auto r = project_views_body(doc, views);
  if (!r.ok()) {
    ADD_FAILURE() << r.error();
    return {};
  }
  return std::move(*r);
}

bool near(const std::array<float, 2>& p, double x, double y) { return std::hypot(p[0] - x, p[1] - y) < 1e-3; }

// The names of the corners drawn at (x, y), from every line ending there, and of the kind.
std::set<std::string> corners_at(const ViewLines& v, double x, double y, bool visible = true) {
  std::set<std::string> out;
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const ProjectedLine& l = v.lines[i];
    if ((l.kind == 3) == visible) continue;
    if (near(l.points.front(), x, y)) out.insert(v.origins[i].start);
    if (near(l.points.back(), x, y)) out.insert(v.origins[i].end);
  }
  return out;
}

// The origin of the line of the kind running through both points.
std::optional<LineOrigin> line_through(const ViewLines& v, int kind, double x0, double y0, double x1, double y1) {
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const ProjectedLine& l = v.lines[i];
    if (l.kind != kind) continue;
    const bool ends = (near(l.points.front(), x0, y0) && near(l.points.back(), x1, y1)) ||
                      (near(l.points.front(), x1, y1) && near(l.points.back(), x0, y0));
    if (ends) return v.origins[i];
  }
  return std::nullopt;
}

// The origins of the visible lines lying on the circle of radius r about (cx, cy).
std::vector<LineOrigin> on_circle(const ViewLines& v, double cx, double cy, double r) {
  std::vector<LineOrigin> out;
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const ProjectedLine& l = v.lines[i];
    if (l.kind == 3) continue;
    if (std::all_of(l.points.begin(), l.points.end(),
                    [&](const auto& p) { return std::abs(std::hypot(p[0] - cx, p[1] - cy) - r) < 1e-3; }))
      out.push_back(v.origins[i]);
  }
  return out;
}

class LineOrigins : public ::testing::Test {
 protected:
  void SetUp() override { before_ = occt_registry_count(); }
  void TearDown() override { EXPECT_EQ(occt_registry_count(), before_) << "a shape handle was not released"; }

 private:
  int before_ = 0;
};

TEST_F(LineOrigins, EveryEdgeOfAFrontViewSaysWhichBodyEdgeAndCornersItWasDrawnFrom) {
  auto views = project(plate(100, 50, 10), {kFront});
  ASSERT_EQ(views.size(), 1u);
  const ViewLines& v = views[0];
  ASSERT_EQ(v.origins.size(), v.lines.size());
  std::set<std::string> bodies, edges;
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const LineOrigin& o = v.origins[i];
    EXPECT_FALSE(o.body.empty()) << "line " << i << " of kind " << v.lines[i].kind;
    EXPECT_FALSE(o.edge.empty()) << "line " << i << " of kind " << v.lines[i].kind;
    bodies.insert(o.body);
    EXPECT_TRUE(edges.insert(o.edge + (v.lines[i].kind == 3 ? "/hidden" : "")).second) << o.edge << " twice";
  }
  EXPECT_EQ(bodies.size(), 1u);
  // Each outline corner of the top face is one named corner, on both lines meeting there; the four differ, and
  // differ from the corners of the bottom face drawn hidden behind them.
  std::set<std::string> top;
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}) {
    const std::set<std::string> seen = corners_at(v, x, y);
    ASSERT_EQ(seen.size(), 1u) << x << "," << y;
    EXPECT_FALSE(seen.begin()->empty()) << x << "," << y;
    top.insert(*seen.begin());
    const std::set<std::string> behind = corners_at(v, x, y, false);
    ASSERT_EQ(behind.size(), 1u) << x << "," << y;
    EXPECT_NE(*behind.begin(), *seen.begin());
  }
  EXPECT_EQ(top.size(), 4u);
  // The hole's rim: one closed line, named after the rim and not after any side.
  const auto rim = line_through(v, 0, 60, 25, 60, 25);
  ASSERT_TRUE(rim.has_value());
  EXPECT_FALSE(rim->edge.empty());
  EXPECT_EQ(line_through(v, 0, 0, 0, 100, 0)->edge.find(rim->edge), std::string::npos);
}

// Mended fault: the end of a line was looked up on the model edge as if its parameter were the projected one, so an
// edge seen at a slant (every edge of an iso view) named the corner at its start and none at its end.
TEST_F(LineOrigins, AnEdgeSeenAtASlantNamesTheCornersAtBothItsEnds) {
  const double s = 1 / std::sqrt(3.0), h = 1 / std::sqrt(2.0);
  const ViewReq iso{{s, s, s}, {h, 0, -h}, std::nullopt};
  const ViewReq slanted{{0, 0.6, 0.8}, {1, 0, 0}, std::nullopt};  // the sides' edges seen foreshortened
  for (const ViewReq& view : {iso, slanted}) {
    auto views = project(plate(100, 50, 10), {view});
    ASSERT_EQ(views.size(), 1u);
    const ViewLines& v = views[0];
    std::map<std::pair<long, long>, std::set<std::string>> at;  // the corner names drawn at each point
    int straight = 0;
    for (std::size_t i = 0; i < v.lines.size(); ++i) {
      const ProjectedLine& l = v.lines[i];
      // the box's edges; the hole's rim comes in pieces of a circle whose ends are no corners, its wall's outlines
      // are no edges
      if (l.points.size() != 2 || v.origins[i].edge.empty()) continue;
      ++straight;
      EXPECT_FALSE(v.origins[i].start.empty()) << "line " << i << " of kind " << l.kind;
      EXPECT_FALSE(v.origins[i].end.empty()) << "line " << i << " of kind " << l.kind;
      const auto key = [](const std::array<float, 2>& p) {
        return std::pair(std::lround(p[0] * 1000), std::lround(p[1] * 1000));
      };
      at[key(l.points.front())].insert(v.origins[i].start + (l.kind == 3 ? "/hidden" : ""));
      at[key(l.points.back())].insert(v.origins[i].end + (l.kind == 3 ? "/hidden" : ""));
    }
    EXPECT_GE(straight, 9);
    // one name a corner, whichever line it is read from
    for (const auto& [p, names] : at) {
      std::set<std::string> visible;
      for (const std::string& n : names)
        if (n.find("/hidden") == std::string::npos) visible.insert(n);
      EXPECT_LE(visible.size(), 1u) << p.first << "," << p.second;
    }
  }
}

TEST_F(LineOrigins, CornersAndEdgesKeepTheirNamesWhereAnEditMovesThem) {
  auto before = project(plate(100, 50, 10), {kFront});
  auto after = project(plate(120, 60, 12), {kFront});
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  // The right side moved from x = 100 to 120: its corners and its edge carry the names they had.
  EXPECT_EQ(corners_at(after[0], 120, 0), corners_at(before[0], 100, 0));
  EXPECT_EQ(corners_at(after[0], 120, 50), corners_at(before[0], 100, 50));
  EXPECT_EQ(corners_at(after[0], 0, 0), corners_at(before[0], 0, 0));
  EXPECT_EQ(line_through(after[0], 0, 120, 0, 120, 50)->edge, line_through(before[0], 0, 100, 0, 100, 50)->edge);
  // The hole grew and moved: its rim is the same named edge.
  EXPECT_EQ(line_through(after[0], 0, 72, 25, 72, 25)->edge, line_through(before[0], 0, 60, 25, 60, 25)->edge);
}

// A section keeps the part behind the cut: what the cut made (its face's outline, the kept part's new edges in the
// plane) is no edge of the model and carries no name, while the edges it left whole keep theirs, so a dimension on
// them follows as in a plain view, and one on a line of the cut stays where it was placed.
TEST_F(LineOrigins, ASectionNamesTheEdgesItLeftWholeAndNothingTheCutMade) {
  const ViewReq section{{0, 0, 1}, {1, 0, 0}, SectionReq{{0, 0, 10}}};
  auto views = project(plate(100, 50, 10), {kFront, section});
  ASSERT_EQ(views.size(), 2u);
  const ViewLines &plain = views[0], &cut = views[1];
  ASSERT_EQ(cut.origins.size(), cut.lines.size());
  int outline = 0;
  for (std::size_t i = 0; i < cut.lines.size(); ++i) {
    if (cut.lines[i].kind == 3) continue;
    // seen from the front, the kept half shows only its cut face: every visible line lies in the plane
    outline += cut.lines[i].kind == 4;
    EXPECT_TRUE(cut.origins[i].edge.empty())
        << "line " << i << " of kind " << cut.lines[i].kind << " named " << cut.origins[i].edge;
    EXPECT_TRUE(cut.origins[i].start.empty() && cut.origins[i].end.empty()) << "line " << i;
  }
  EXPECT_GE(outline, 5);
  // the back face's corners and rim, which the cut never touched, drawn hidden with the names of the plain view
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}) {
    const std::set<std::string> behind = corners_at(cut, x, y, false);
    ASSERT_EQ(behind.size(), 1u) << x << "," << y;
    EXPECT_FALSE(behind.begin()->empty()) << x << "," << y;
    EXPECT_EQ(behind, corners_at(plain, x, y, false)) << x << "," << y;
  }
  const auto rim = line_through(cut, 3, 60, 25, 60, 25), plain_rim = line_through(plain, 3, 60, 25, 60, 25);
  ASSERT_TRUE(rim && plain_rim);
  EXPECT_FALSE(rim->edge.empty());
  EXPECT_EQ(rim->edge, plain_rim->edge);
}

TEST_F(LineOrigins, TwoEdgesOfABodyNeverShareTheNameTheirLinesCarry) {
  // The notch cuts the front side in two: the top face meets the two pieces along two edges that only the
  // pieces' own names could tell apart. Whatever their names, the two lines must not carry the same one.
  auto views = project(plate(100, 75, 5, true), {kFront});
  ASSERT_EQ(views.size(), 1u);
  const auto left = line_through(views[0], 0, 0, 0, 40, 0);
  const auto right = line_through(views[0], 0, 60, 0, 100, 0);
  ASSERT_TRUE(left && right);
  EXPECT_FALSE(!left->edge.empty() && left->edge == right->edge) << left->edge;
  // The back edge, which nothing split, keeps its name.
  EXPECT_FALSE(line_through(views[0], 0, 0, 50, 100, 50)->edge.empty());
}

TEST_F(LineOrigins, EachBodysLinesCarryThatBodysKey) {
  const std::string doc = "{\"features\":[" + testing::block_features({0, 0, 40, 20, 0, 10, {}}, 0) + "," +
                          testing::block_features({60, 0, 100, 20, 0, 10, {}}, 1) + "]}";
  auto views = project(doc, {kFront});
  ASSERT_EQ(views.size(), 1u);
  std::map<bool, std::set<std::string>> keys;  // by whether the line lies right of x = 50
  for (std::size_t i = 0; i < views[0].lines.size(); ++i)
    keys[views[0].lines[i].points.front()[0] > 50].insert(views[0].origins[i].body);
  ASSERT_EQ(keys[false].size(), 1u);
  ASSERT_EQ(keys[true].size(), 1u);
  EXPECT_NE(*keys[false].begin(), *keys[true].begin());
}

// A 100 x 50 plate 20 thick with 6 mm holes drilled through it at y 25 by one hole feature, each centre with its
// id, or, as in files older than those ids, named by its place in the feature's list.
std::string drilled(const std::vector<double>& xs, const std::vector<std::string>& ids) {
  std::string positions, id_list;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    positions += (i ? ",[" : "[") + num(xs[i]) + ",25,20]";
    if (i < ids.size()) id_list += (i ? ",\"" : "\"") + ids[i] + "\"";
  }
  return plate_features(100, 0, 0) +
         R"(,{"id":"h1","type":"hole","body":0,"normal":[0,0,1],"diameter":6,"depth":0,"through":true,)"
         R"("positions":[)" +
         positions + "]" + (ids.empty() ? "" : R"(,"positionIds":[)" + id_list + "]") + "}]}";
}

TEST_F(LineOrigins, ARimNamedByItsCentresPlaceInTheListSaysSoAndOneNamedByItsIdDoesNot) {
  for (const bool with_ids : {true, false}) {
    SCOPED_TRACE(with_ids ? "centres with ids" : "an older file's centres");
    auto views = project(
        drilled({20, 50, 80}, with_ids ? std::vector<std::string>{"k1", "k2", "k3"} : std::vector<std::string>{}),
        {kFront});
    ASSERT_EQ(views.size(), 1u);
    std::set<std::string> rims;
    for (const double x : {20.0, 50.0, 80.0}) {
      for (const LineOrigin& rim : on_circle(views[0], x, 25, 3)) {
        ASSERT_FALSE(rim.edge.empty()) << x;
        rims.insert(rim.edge);
        EXPECT_EQ(rim.edge_ordinal, !with_ids) << rim.edge;
      }
    }
    EXPECT_EQ(rims.size(), 3u);
    // the plate's own corners are named by the sketch's curves: never by a place
    const auto front = line_through(views[0], 0, 0, 0, 100, 0);
    ASSERT_TRUE(front.has_value());
    EXPECT_FALSE(front->edge_ordinal || front->start_ordinal || front->end_ordinal) << front->edge;
  }
}

// The 100 x 50 plate with a 6 mm hole at (70, 25), its centre with an id, and a pattern of that hole.
std::string patterned(const std::string& pattern) {
  return plate_features(100, 0, 0) +
         R"(,{"id":"h1","type":"hole","body":0,"normal":[0,0,1],"diameter":6,"depth":0,"through":true,)"
         R"("positions":[[70,25,20]],"positionIds":["k1"]},)" +
         pattern + "]}";
}

// The names of the rims drawn about each of the centres, "" where none is drawn there.
std::vector<LineOrigin> rims_at(const std::string& doc, const std::vector<std::pair<double, double>>& centres) {
  auto views = project(doc, {kFront});
  std::vector<LineOrigin> out;
  for (const auto& [x, y] : centres) {
    const std::vector<LineOrigin> found = views.empty() ? std::vector<LineOrigin>{} : on_circle(views[0], x, y, 3);
    out.push_back(found.empty() ? LineOrigin{} : found.front());
  }
  return out;
}

TEST_F(LineOrigins, APatternsCopyKeepsItsRimsNameWhereItStaysAndNoOtherCopyTakesAGoneOnesName) {
  // A circular pattern about (50, 25) from 4 copies to 6: the copy at 180 degrees stays at (30, 25); those at 90
  // and 270 degrees go, and none of the new copies carries their names.
  const auto circular = [](int count) {
    return patterned(R"({"id":"p","type":"patternCirc","body":0,"features":["h1"],"origin":[50,25,0],)"
                     R"("axis":[0,0,1],"angle":360,"count":)" +
                     std::to_string(count) + "}");
  };
  const auto four = rims_at(circular(4), {{30, 25}, {50, 45}, {50, 5}});
  ASSERT_EQ(four.size(), 3u);
  std::set<std::string> six_names;
  for (const LineOrigin& o : rims_at(circular(6), {{30, 25},
                                                   {40, 25 + 20 * std::sin(std::numbers::pi / 3)},
                                                   {60, 25 + 20 * std::sin(std::numbers::pi / 3)},
                                                   {40, 25 - 20 * std::sin(std::numbers::pi / 3)},
                                                   {60, 25 - 20 * std::sin(std::numbers::pi / 3)}})) {
    EXPECT_FALSE(o.edge.empty());
    six_names.insert(o.edge);
  }
  EXPECT_EQ(six_names.size(), 5u);
  EXPECT_TRUE(six_names.count(four[0].edge)) << four[0].edge;
  EXPECT_FALSE(four[0].edge_ordinal);
  for (const LineOrigin& gone : {four[1], four[2]}) {
    ASSERT_FALSE(gone.edge.empty());
    EXPECT_FALSE(six_names.count(gone.edge)) << gone.edge;
  }
  // A row of 3 copies to the left, then 2: the third copy's name goes with it. Every copy, the first row's too, is
  // named by its column and row, no place in a list.
  const auto row = [](int count) {
    return patterned(R"({"id":"p","type":"patternRect","body":0,"features":["h1"],"dir1":[-1,0,0],"spacing1":20,)"
                     R"("count1":)" +
                     std::to_string(count) + "}");
  };
  const auto three = rims_at(row(3), {{70, 25}, {50, 25}, {30, 25}});
  const auto two = rims_at(row(2), {{70, 25}, {50, 25}, {30, 25}});
  EXPECT_EQ(two[0].edge, three[0].edge);
  EXPECT_EQ(two[1].edge, three[1].edge);
  EXPECT_TRUE(two[2].edge.empty());
  EXPECT_FALSE(three[0].edge_ordinal);
  EXPECT_FALSE(three[1].edge_ordinal || three[2].edge_ordinal);
  for (const LineOrigin& o : rims_at(row(2), {{70, 25}, {50, 25}})) EXPECT_NE(o.edge, three[2].edge);
}

TEST(ViewLinesJson, WritesOneNameEntryPerWrittenLine) {
  std::vector<ViewLines> views(1);
  views[0].lines.push_back({0, {{0.0f, 0.0f}, {1.0f, 0.0f}}});
  views[0].lines.push_back({0, {{NAN, 0.0f}, {1.0f, 1.0f}}});  // left out, and its names with it
  views[0].lines.push_back({2, {{0.0f, 1.0f}, {1.0f, 1.0f}}});
  views[0].lines.push_back({3, {{0.0f, 2.0f}, {1.0f, 2.0f}}});
  views[0].lines.push_back({0, {{0.0f, 3.0f}, {1.0f, 3.0f}}});
  views[0].origins = {{"k1", "<a|b>", "<a|b|c>", ""}, {"k1", "gone", "", ""}, {}, {"k1", "", "", ""}, {}};
  views[0].origins[4] = {"k1", "<h/wall(2)|t>", "<h/wall(2)|t|f>", "<h/wall(2)|t|g>"};
  views[0].origins[4].edge_ordinal = views[0].origins[4].end_ordinal = true;
  EXPECT_EQ(view_lines_json(views),
            R"([{"lines":[[0,[[0.0,0.0],[1.0,0.0]]],[2,[[0.0,1.0],[1.0,1.0]]],[3,[[0.0,2.0],[1.0,2.0]]],)"
            R"([0,[[0.0,3.0],[1.0,3.0]]]],"error":null,"names":[["k1","<a|b>","<a|b|c>",null],null,null,)"
            R"(["k1","<h/wall(2)|t>","<h/wall(2)|t|f>","<h/wall(2)|t|g>",5]]}])");
}

}  // namespace
}  // namespace korvel
