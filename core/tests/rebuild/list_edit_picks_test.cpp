// Picks whose stored names held a place in a list (a piece counted along a curve, a hole's centre by its place, a
// pattern's copy by its place), after an edit that inserts, deletes, reorders or moves members of that list. Each
// must build on the element the user meant, the same part as that element picked fresh on the edited part, or fail
// loudly; never on another element. The stored name is the one this version gives the element before the edit,
// or the one an older version stored, as the page keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>

#include "outcome.h"
#include "plate_doc.h"

namespace korvel {
namespace {

const std::set<std::string> kLoud = {
    "the picked edge changed with an earlier edit; pick it again",
    "the picked edge was split by an earlier change; pick it again",
    "the picked edge moved with an earlier change; pick it again",
    "the picked edge is ambiguous after an earlier change; pick it again",
    "referenced edge no longer exists",
};

const std::string kXY = R"({"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]})";
const std::string kTop = R"({"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]})";

using P2 = std::pair<double, double>;

std::string pt(const P2& p) { return "[" + num_text(p.first) + "," + num_text(p.second) + "]"; }

std::string curve(const std::string& id, const P2& a, const P2& b) {
  return R"({"id":")" + id + R"(","k":"line","a":)" + pt(a) + R"(,"b":)" + pt(b) + "}";
}

std::string seg(const P2& a, const P2& b) { return R"({"k":"line","a":)" + pt(a) + R"(,"b":)" + pt(b) + "}"; }

// A closed loop of lines through the points.
std::string polygon(const std::vector<P2>& pts) {
  std::string out;
  for (std::size_t i = 0; i < pts.size(); ++i) out += (i ? "," : "") + seg(pts[i], pts[(i + 1) % pts.size()]);
  return out;
}

std::string sketch(const std::string& id, const std::string& plane, const std::string& geom, const std::string& loops) {
  return R"({"id":")" + id + R"(","type":"sketch","plane":)" + plane + R"(,"geom":[)" + geom +
         R"(],"regions":[{"loops":[)" + loops + "]}]}";
}

std::string extrusion(const std::string& id, const std::string& sketch_id, double distance, const std::string& op,
                      const std::string& more = "") {
  return R"({"id":")" + id + R"(","type":"extrude","sketch":")" + sketch_id + R"(","regions":[0],"distance":)" +
         num_text(distance) + R"(,"operation":")" + op + "\"" + more + "}";
}

// The four sides of a w x h plate as sketch curves: "front" (0, 0) to (w, 0), "right", "back" (w, h) to (0, h),
// "left".
std::string outline(double w, double h) {
  return curve("front", {0, 0}, {w, 0}) + "," + curve("right", {w, 0}, {w, h}) + "," + curve("back", {w, h}, {0, h}) +
         "," + curve("left", {0, h}, {0, 0});
}

std::string plate(double w, double h) {
  return sketch("s1", kXY, outline(w, h), "[" + polygon({{0, 0}, {w, 0}, {w, h}, {0, h}}) + "]") + "," +
         extrusion("e1", "s1", 10, "new");
}

// ---- an 80 x 30 x 10 plate with d6 holes through it at y 15, each centre with its id (none: an older file)

std::string holes(const std::vector<double>& xs, const std::vector<std::string>& ids) {
  std::string positions, id_list;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    positions += (i ? "," : "") + vec_text(xs[i], 15, 10);
    if (i < ids.size()) id_list += std::string(i ? "," : "") + "\"" + ids[i] + "\"";
  }
  return plate(80, 30) +
         R"(,{"id":"h1","type":"hole","body":0,"normal":[0,0,1],"diameter":6,"depth":0,)"
         R"("through":true,"positions":[)" +
         positions + "]" + (ids.empty() ? "" : R"(,"positionIds":[)" + id_list + "]") + "}";
}

// ---- a 60 x 30 x 10 block with notches 5 deep in its front line (running from x 0 to 60) and its back line
// (running from x 60 to 0), each notch drawn as three curves "<tag>a", "<tag>b", "<tag>c"

struct Notch {
  std::string tag;
  bool back;
  double x0, x1;
};

std::string notched_block(std::vector<Notch> notches) {
  std::sort(notches.begin(), notches.end(), [](const Notch& a, const Notch& b) { return a.x0 < b.x0; });
  std::string geom = outline(60, 30);
  std::vector<P2> loop{{0, 0}};
  for (const Notch& n : notches) {
    const double edge = n.back ? 30 : 0, in = n.back ? 25 : 5;
    geom += "," + curve(n.tag + "a", {n.x0, edge}, {n.x0, in}) + "," + curve(n.tag + "b", {n.x0, in}, {n.x1, in}) +
            "," + curve(n.tag + "c", {n.x1, in}, {n.x1, edge});
    if (!n.back) loop.insert(loop.end(), {{n.x0, 0}, {n.x0, 5}, {n.x1, 5}, {n.x1, 0}});
  }
  loop.insert(loop.end(), {{60, 0}, {60, 30}});
  for (auto n = notches.rbegin(); n != notches.rend(); ++n)
    if (n->back) loop.insert(loop.end(), {{n->x1, 30}, {n->x1, 25}, {n->x0, 25}, {n->x0, 30}});
  loop.push_back({0, 30});
  return sketch("s1", kXY, geom, "[" + polygon(loop) + "]") + "," + extrusion("e1", "s1", 10, "new");
}

// ---- a disc of radius 20 about the origin with a notch from x0 to x1 cut into its top down to y 15 and one from
// x -2 to 2 into its bottom up to y -15; the circle is the curve "rim"

struct Arc {
  double r, from, to;  // counter-clockwise, degrees
};
std::string arc_seg(const Arc& a) {
  const double d = std::numbers::pi / 180, mid = (a.from + a.to) / 2 * d;
  const auto at = [&](double t) { return P2{a.r * std::cos(t), a.r * std::sin(t)}; };
  return R"({"k":"arc","a":)" + pt(at(a.from * d)) + R"(,"b":)" + pt(at(a.to * d)) + R"(,"m":)" + pt(at(mid)) + "}";
}

std::string notched_disc(double x0, double x1) {
  const double r = 20, y0 = std::sqrt(r * r - x0 * x0), y1 = std::sqrt(r * r - x1 * x1), yb = -std::sqrt(r * r - 4);
  const double deg = 180 / std::numbers::pi;
  const std::string geom = R"({"id":"rim","k":"circle","c":[0,0],"r":20},)" + curve("ta", {x0, 15}, {x0, 25}) + "," +
                           curve("tb", {x0, 15}, {x1, 15}) + "," + curve("tc", {x1, 15}, {x1, 25}) + "," +
                           curve("ba", {-2, -15}, {-2, -25}) + "," + curve("bb", {-2, -15}, {2, -15}) + "," +
                           curve("bc", {2, -15}, {2, -25});
  const double bottom_right = std::atan2(yb, 2) * deg + 360, bottom_left = std::atan2(yb, -2) * deg + 360;
  const std::string loop = arc_seg({r, bottom_right - 360, std::atan2(y1, x1) * deg}) + "," + seg({x1, y1}, {x1, 15}) +
                           "," + seg({x1, 15}, {x0, 15}) + "," + seg({x0, 15}, {x0, y0}) + "," +
                           arc_seg({r, std::atan2(y0, x0) * deg, bottom_left}) + "," + seg({-2, yb}, {-2, -15}) + "," +
                           seg({-2, -15}, {2, -15}) + "," + seg({2, -15}, {2, yb});
  return sketch("s1", kXY, geom, "[" + loop + "]") + "," + extrusion("e1", "s1", 10, "new");
}

// ---- a 90 x 30 x 10 plate with a d6 hole at (10, 15) copied by a sketch pattern to the points after the first

std::string patterned_hole(const std::vector<std::pair<std::string, double>>& points) {
  std::string geom;
  for (std::size_t i = 0; i < points.size(); ++i)
    geom += std::string(i ? "," : "") + R"({"id":")" + points[i].first + R"(","k":"point","a":[)" +
            num_text(points[i].second) + ",15]}";
  return plate(90, 30) + "," + R"({"id":"s2","type":"sketch","plane":)" + kTop +
         R"(,"geom":[{"id":"k","k":"circle","c":[10,15],"r":3}],"regions":[{"loops":[[{"k":"circle","c":[10,15],"r":3}]]}]},)" +
         extrusion("e2", "s2", 10, "cut", R"(,"through":true,"reverse":true)") + "," +
         R"({"id":"s3","type":"sketch","plane":)" + kTop + R"(,"geom":[)" + geom +
         R"(],"regions":[]},{"id":"p1","type":"patternSketch","body":0,"features":["e2"],"sketch":"s3"})";
}

// ---- the table

struct ListEdit {
  const char* name;
  std::string before, after;          // the features before the dress-up "x"
  std::string dress;                  // "fillet" (radius 2) or "chamfer" (0.5)
  Vec3 p, d;                          // the pick on the part before the edit
  std::optional<std::string> stored;  // as an older version stored it; none: the name this version gives
  std::optional<Vec3> fresh;          // the element meant, picked on the edited part; none: must fail loudly
};
void PrintTo(const ListEdit& c, std::ostream* os) { *os << c.name; }

std::string dressed(const ListEdit& c, const std::string& features, const Vec3& p, const std::string& name) {
  const std::string size = c.dress == "fillet" ? R"("radius":2)" : R"("distance":0.5)";
  return R"({"features":[)" + features + R"(,{"id":"x","type":")" + c.dress + R"(","edges":[{"body":0,"p":)" +
         vec_text(p[0], p[1], p[2]) + R"(,"d":)" + vec_text(c.d[0], c.d[1], c.d[2]) +
         (name.empty() ? "" : R"(,"name":")" + name + "\"") + "}]," + size + "}]}";
}

std::string name_now(const ListEdit& c) {
  const RebuildOutput out = rebuild_text(dressed(c, c.before, c.p, ""));
  EXPECT_EQ(error_of(out, "x"), "") << "the pick before the edit";
  for (const auto& s : out.features)
    if (s.id == "x" && s.picks && s.picks->size() == 1) return s.picks->front().name;
  ADD_FAILURE() << "no name reported before the edit";
  return "";
}

void expect_same_part(const RebuildOutput& got, const RebuildOutput& want) {
  ASSERT_EQ(got.infos.size(), want.infos.size());
  for (std::size_t i = 0; i < want.infos.size(); ++i) {
    expect_close(got.infos[i].volume, want.infos[i].volume, "volume", 1e-6);
    expect_close(got.infos[i].area, want.infos[i].area, "area", 1e-6);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.infos[i].cog[k], want.infos[i].cog[k], 1e-6) << "centre of mass";
  }
}

class ListEditPick : public ::testing::TestWithParam<ListEdit> {};

TEST_P(ListEditPick, KeepsItsElementOrFailsLoudly) {
  const ListEdit& c = GetParam();
  const std::string stored = c.stored ? *c.stored : name_now(c);
  ASSERT_FALSE(stored.empty());
  SCOPED_TRACE(stored);
  // Twice in one process: a warm rebuild decides as a first one does.
  for (int run = 0; run < 2; ++run) {
    const RebuildOutput out = rebuild_text(dressed(c, c.after, c.p, stored));
    const std::string error = error_of(out, "x");
    if (!c.fresh) {
      EXPECT_TRUE(kLoud.count(error)) << "built, or failed with another text: \"" << error << "\"";
      // The failed dress-up leaves the part as the edit made it.
      expect_same_part(out, rebuild_text(R"({"features":[)" + c.after + "]}"));
      continue;
    }
    ASSERT_EQ(error, "");
    const RebuildOutput fresh = rebuild_text(dressed(c, c.after, *c.fresh, ""));
    ASSERT_EQ(error_of(fresh, "x"), "");
    expect_same_part(out, fresh);
  }
}

const std::vector<std::string> kIds = {"k1", "k2", "k3"};

INSTANTIATE_TEST_SUITE_P(
    Table, ListEditPick,
    ::testing::Values(
        // A chamfer on the rim of the hole at x 40; the first centre deleted.
        ListEdit{"hole_centre_deleted",
                 holes({15, 40, 65}, kIds),
                 holes({40, 65}, {"k2", "k3"}),
                 "chamfer",
                 {43, 15, 10},
                 {0, 1, 0},
                 std::nullopt,
                 Vec3{43, 15, 10}},
        ListEdit{"hole_centre_deleted_older_file",
                 holes({15, 40, 65}, {}),
                 holes({40, 65}, {}),
                 "chamfer",
                 {43, 15, 10},
                 {0, 1, 0},
                 std::nullopt,
                 Vec3{43, 15, 10}},
        ListEdit{"hole_centre_deleted_name_by_place",
                 holes({15, 40, 65}, {}),
                 holes({40, 65}, {}),
                 "chamfer",
                 {43, 15, 10},
                 {0, 1, 0},
                 "<e1:end|h1/wall(1)>",
                 Vec3{43, 15, 10}},
        // The first two centres swapped in the list; the chamfer on the rim at x 15.
        ListEdit{"hole_centres_swapped",
                 holes({15, 40, 65}, kIds),
                 holes({40, 15, 65}, {"k2", "k1", "k3"}),
                 "chamfer",
                 {18, 15, 10},
                 {0, 1, 0},
                 std::nullopt,
                 Vec3{18, 15, 10}},
        ListEdit{"hole_centres_swapped_name_by_place",
                 holes({15, 40, 65}, {}),
                 holes({40, 15, 65}, {}),
                 "chamfer",
                 {18, 15, 10},
                 {0, 1, 0},
                 "<e1:end|h1/wall(0)>",
                 Vec3{18, 15, 10}},
        // The picked hole's centre moved: its id follows it; a place in the list tells nothing.
        ListEdit{"hole_centre_moved",
                 holes({15, 40, 65}, kIds),
                 holes({15, 50, 65}, kIds),
                 "chamfer",
                 {43, 15, 10},
                 {0, 1, 0},
                 std::nullopt,
                 Vec3{53, 15, 10}},
        ListEdit{"hole_centre_moved_name_by_place",
                 holes({15, 40, 65}, {}),
                 holes({15, 50, 65}, {}),
                 "chamfer",
                 {43, 15, 10},
                 {0, 1, 0},
                 "<e1:end|h1/wall(1)>",
                 std::nullopt},
        // The picked hole moved away and another took its place: which one was meant cannot be known.
        ListEdit{"hole_moved_another_in_its_place",
                 holes({15, 40, 65}, kIds),
                 holes({15, 55, 40}, kIds),
                 "chamfer",
                 {43, 15, 10},
                 {0, 1, 0},
                 std::nullopt,
                 std::nullopt},
        // A notch on the front line at x 20..30, a chamfer on the piece x 30..60; a second notch at x 5..10.
        ListEdit{"notch_drawn_before_the_piece",
                 notched_block({{"n", false, 20, 30}}),
                 notched_block({{"n", false, 20, 30}, {"m", false, 5, 10}}),
                 "chamfer",
                 {45, 0, 10},
                 {1, 0, 0},
                 std::nullopt,
                 Vec3{45, 0, 10}},
        ListEdit{"notch_drawn_before_the_piece_older_name",
                 notched_block({{"n", false, 20, 30}}),
                 notched_block({{"n", false, 20, 30}, {"m", false, 5, 10}}),
                 "chamfer",
                 {45, 0, 10},
                 {1, 0, 0},
                 "<e1:end|e1:side:cfront@1>",
                 Vec3{45, 0, 10}},
        // A notch on the back line (drawn from x 60 to 0) at x 10..20, a fillet on the piece x 0..10; a notch
        // added at x 40..45.
        ListEdit{"notch_added_further_along",
                 notched_block({{"n", true, 10, 20}}),
                 notched_block({{"n", true, 10, 20}, {"m", true, 40, 45}}),
                 "fillet",
                 {5, 30, 10},
                 {1, 0, 0},
                 std::nullopt,
                 Vec3{5, 30, 10}},
        ListEdit{"notch_added_further_along_older_name",
                 notched_block({{"n", true, 10, 20}}),
                 notched_block({{"n", true, 10, 20}, {"m", true, 40, 45}}),
                 "fillet",
                 {5, 30, 10},
                 {1, 0, 0},
                 "<e1:end|e1:side:cback@1>",
                 Vec3{5, 30, 10}},
        // The notch moved along the line, the picked piece with it: its interval changed, its point still on it.
        ListEdit{"notch_moved_piece_shortened",
                 notched_block({{"n", true, 10, 20}}),
                 notched_block({{"n", true, 8, 18}}),
                 "fillet",
                 {5, 30, 10},
                 {1, 0, 0},
                 std::nullopt,
                 Vec3{5, 30, 10}},
        // A disc with two notches, a fillet on the right arc; the top notch moved across +y to x 4..8.
        ListEdit{"disc_notch_moved_across",
                 notched_disc(-12, -8),
                 notched_disc(4, 8),
                 "fillet",
                 {20, 0, 10},
                 {0, 0, 1},
                 std::nullopt,
                 Vec3{20, 0, 10}},
        ListEdit{"disc_notch_moved_across_older_name",
                 notched_disc(-12, -8),
                 notched_disc(4, 8),
                 "fillet",
                 {20, 0, 10},
                 {0, 0, 1},
                 "<e1:end|e1:side:crim>",
                 Vec3{20, 0, 10}},
        // A hole copied by a sketch pattern to x 30, 50 and 70, a chamfer on the copy at 50; the point at 30 deleted.
        ListEdit{"sketch_pattern_point_deleted",
                 patterned_hole({{"pt0", 10}, {"pt1", 30}, {"pt2", 50}, {"pt3", 70}}),
                 patterned_hole({{"pt0", 10}, {"pt2", 50}, {"pt3", 70}}),
                 "chamfer",
                 {53, 15, 10},
                 {0, 1, 0},
                 std::nullopt,
                 Vec3{53, 15, 10}},
        ListEdit{"sketch_pattern_point_deleted_name_by_place",
                 patterned_hole({{"pt0", 10}, {"pt1", 30}, {"pt2", 50}, {"pt3", 70}}),
                 patterned_hole({{"pt0", 10}, {"pt2", 50}, {"pt3", 70}}),
                 "chamfer",
                 {53, 15, 10},
                 {0, 1, 0},
                 "<e1:end|e2:side:ck*p1#2>",
                 Vec3{53, 15, 10}},
        // The copy's point moved: the copy follows it by the point's id.
        ListEdit{"sketch_pattern_point_moved",
                 patterned_hole({{"pt0", 10}, {"pt1", 30}, {"pt2", 50}, {"pt3", 70}}),
                 patterned_hole({{"pt0", 10}, {"pt1", 30}, {"pt2", 58}, {"pt3", 70}}),
                 "chamfer",
                 {53, 15, 10},
                 {0, 1, 0},
                 std::nullopt,
                 Vec3{61, 15, 10}},
        ListEdit{"sketch_pattern_point_moved_name_by_place",
                 patterned_hole({{"pt0", 10}, {"pt1", 30}, {"pt2", 50}, {"pt3", 70}}),
                 patterned_hole({{"pt0", 10}, {"pt1", 30}, {"pt2", 58}, {"pt3", 70}}),
                 "chamfer",
                 {53, 15, 10},
                 {0, 1, 0},
                 "<e1:end|e2:side:ck*p1#2>",
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
