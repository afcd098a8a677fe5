// Everyday edits after which the picked element plainly still exists: a sheet's flange made longer, its base made
// wider or deeper; a mirrored boss grown or drawn longer, or mirrored about another plane; a grid's first-row copy
// after a change of spacing; a body added, suppressed or removed earlier in the history. Each part is built with
// its pick placed fresh, the names (and the body's key) its rebuild reports are stored with the pick as the page
// stores them, the edit is made, and the part is rebuilt: it must be the edited part with the pick placed fresh
// on the same element, never a loud failure and never another element. Where the edit brings another element under
// the pick's point, the pick fails as ambiguous.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "occt/ref_geometry.h"
#include "outcome.h"
#include "plate_doc.h"
#include "work_feature_rows.h"

namespace korvel {
namespace {

std::string pick_json(const Vec3& p, const Vec3& d, Index body, const ResolvedPick* stored) {
  std::string s = R"({"body":)" + std::to_string(stored && stored->body ? *stored->body : body);
  if (stored && !stored->body_key.empty()) s += R"(,"bodyKey":")" + stored->body_key + "\"";
  const Vec3& at = stored ? stored->p : p;
  s += R"(,"p":)" + vec_text(at[0], at[1], at[2]) + R"(,"d":)" + vec_text(d[0], d[1], d[2]);
  if (stored && !stored->name.empty()) s += R"(,"name":")" + stored->name + "\"";
  return s + "}";
}

struct Row {
  const char* name;
  // The part before and after the edit, with the picking feature "x" made of the pick's text.
  std::function<std::string(const std::string&pick)> before, after;
  Vec3 p_before, p_after, d;              // the element's point before and after the edit, and the way it runs
  Index body_before = 0, body_after = 0;  // the place of its body in the list
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

const FeatureStatus* status_of(const RebuildOutput& out, const std::string& id) {
  for (const auto& s : out.features)
    if (s.id == id) return &s;
  return nullptr;
}

// Every feature but the picking one builds: the edit itself is sound.
void expect_the_rest_built(const RebuildOutput& out) {
  for (const FeatureStatus& f : out.features) {
    if (f.id != "x") {
      EXPECT_TRUE(f.ok) << f.id << ": " << f.error.value_or("");
    }
  }
}

std::string differences(const RebuildOutput& got, const RebuildOutput& want) {
  if (got.infos.size() != want.infos.size()) return "another number of bodies";
  const auto near = [](double a, double b, double scale) { return std::abs(a - b) <= 1e-6 * std::max(1.0, scale); };
  std::string out;
  for (std::size_t i = 0; i < want.infos.size(); ++i) {
    const BodyInfo &g = got.infos[i], &w = want.infos[i];
    if (!near(g.volume, w.volume, w.volume)) out += "volume of body " + std::to_string(i) + "; ";
    if (!near(g.area, w.area, w.area)) out += "area of body " + std::to_string(i) + "; ";
    for (std::size_t k = 0; k < 3; ++k)
      if (!near(g.cog[k], w.cog[k], 1)) out += "centre of mass of body " + std::to_string(i) + "; ";
  }
  return out;
}

class EverydayEdit : public ::testing::TestWithParam<Row> {};

TEST_P(EverydayEdit, FollowsThePickedElementAsAFreshPickDoes) {
  const Row& r = GetParam();
  const RebuildOutput first = rebuild_text(r.before(pick_json(r.p_before, r.d, r.body_before, nullptr)));
  ASSERT_EQ(error_of(first, "x"), "") << "the part before the edit";
  const FeatureStatus* s = status_of(first, "x");
  ASSERT_TRUE(s && s->picks && s->picks->size() == 1) << "the first rebuild reports the pick";
  const ResolvedPick stored = s->picks->front();
  EXPECT_FALSE(stored.name.empty());
  EXPECT_FALSE(stored.body_key.empty()) << "a pick names its body by its key";

  const RebuildOutput fresh = rebuild_text(r.after(pick_json(r.p_after, r.d, r.body_after, nullptr)));
  ASSERT_EQ(error_of(fresh, "x"), "") << "the edited part picked fresh";
  expect_the_rest_built(fresh);
  const RebuildOutput got = rebuild_text(r.after(pick_json(r.p_before, r.d, r.body_after, &stored)));
  EXPECT_EQ(error_of(got, "x"), "") << "stored " << stored.name;
  EXPECT_EQ(differences(got, fresh), "") << "stored " << stored.name;
}

// ---- sheet metal: a base of w x depth, 2 thick, with a flange up off its front edge; a chamfer on the leg.

std::string sheet_base(double w, double depth) {
  const auto pt = [](double x, double y) { return "[" + num_text(x) + "," + num_text(y) + "]"; };
  const auto line = [&](const char* id, double x0, double y0, double x1, double y1) {
    return R"({"id":")" + std::string(id) + R"(","k":"line","a":)" + pt(x0, y0) + R"(,"b":)" + pt(x1, y1) + "}";
  };
  const auto seg = [&](double x0, double y0, double x1, double y1) {
    return R"({"k":"line","a":)" + pt(x0, y0) + R"(,"b":)" + pt(x1, y1) + "}";
  };
  return R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[)" +
         line("front", 0, 0, w, 0) + "," + line("right", w, 0, w, depth) + "," + line("back", w, depth, 0, depth) +
         "," + line("left", 0, depth, 0, 0) + R"(],"regions":[{"loops":[[)" + seg(0, 0, w, 0) + "," +
         seg(w, 0, w, depth) + "," + seg(w, depth, 0, depth) + "," + seg(0, depth, 0, 0) +
         R"(]]}]},{"id":"b","type":"smFace","sketch":"s1","thickness":2,"bendRadius":2,"kFactor":0.44})";
}

std::string flange(const std::string& id, const Vec3& p, double length, double angle = 90) {
  return R"({"id":")" + id + R"(","type":"smFlange","edge":{"body":0,"p":)" + vec_text(p[0], p[1], p[2]) +
         R"(},"angle":)" + num_text(angle) + R"(,"length":)" + num_text(length) + "}";
}

std::string chamfer(const std::string& pick) {
  return R"({"id":"x","type":"chamfer","distance":0.5,"edges":[)" + pick + "]}";
}
std::string draft(const std::string& pick) {
  return R"({"id":"x","type":"draft","faces":[)" + pick +
         R"(],"pull":[0,0,1],"angle":5,"fixedOrigin":[0,0,10],"fixedNormal":[0,0,1]})";
}
std::string fillet(const std::string& pick) {
  return R"({"id":"x","type":"fillet","radius":1,"edges":[)" + pick + "]}";
}

// A flange "x" 20 long, up off the picked edge.
std::string flange_on(const std::string& pick) {
  return R"({"id":"x","type":"smFlange","edge":)" + pick + R"(,"angle":90,"length":20})";
}

// The flange is picked on the front edge's top (y 0, z 2) and rises along +z round a bend of inner radius 2: the
// leg's outer face lies on y = -4 and its top at 4 plus the leg's length.
std::string flanged_sheet(double w, double depth, double length, const std::string& x) {
  return features_doc({sheet_base(w, depth), flange("fl", {w / 2, 0, 2}, length), x});
}

// ---- mirror: a plate 80 x 40 x 10, a boss on it mirrored about x = plane (work_rows::mirrored_boss); a fillet on
// the copy's outer top edge.

using work_rows::mirrored_boss;

// ---- grid: a 5 mm box patterned 3 x 2 (columns along x, `spacing` apart; rows 10 apart along y).

std::string grid(double spacing, const std::string& x) {
  return features_doc({rect_extrusion("s1", "e1", 0, 0, 5, 5, 5, "new", true),
                       R"({"id":"p","type":"patternRect","body":0,"dir1":[1,0,0],"count1":3,"spacing1":)" +
                           num_text(spacing) + R"(,"dir2":[0,1,0],"count2":2,"spacing2":10})",
                       x});
}

// ---- bodies: a plate (e1) and a block beside it (e2, its own body); a fillet on the block's top front edge.
// `earlier`: what stands before the plate; `plate`: the plate's feature as it is now (suppressed, or none).

std::string two_bodies(const std::string& earlier, bool plate_suppressed, bool plate_removed, const std::string& x) {
  std::vector<std::string> features;
  if (!earlier.empty()) features.push_back(earlier);
  if (!plate_removed) {
    std::string plate = rect_extrusion("s1", "e1", 0, 0, 40, 20, 5, "new", true);
    if (plate_suppressed) plate.insert(plate.size() - 1, R"(,"suppressed":true)");
    features.push_back(plate);
  }
  features.push_back(rect_extrusion("s2", "e2", 60, 0, 80, 20, 10, "new", true));
  features.push_back(x);
  return features_doc(features);
}

const std::string kEarlierBody = rect_extrusion("s0", "e0", -50, -50, -40, -40, 3);

const Row kRows[] = {
    {"flange_length_20_to_30_chamfer_on_the_leg_s_top_edge",
     [](const std::string& p) { return flanged_sheet(100, 60, 20, chamfer(p)); },
     [](const std::string& p) { return flanged_sheet(100, 60, 30, chamfer(p)); },
     {50, -4, 24},
     {50, -4, 34},
     {1, 0, 0}},
    // At 60 degrees the bend ends 4 out along (-sin 60, -cos 60) from its axis (y 0, z 4), and the leg runs on
    // along (-cos 60, sin 60).
    {"flange_angle_90_to_60_chamfer_on_the_leg_s_top_edge",
     [](const std::string& p) { return flanged_sheet(100, 60, 20, chamfer(p)); },
     [](const std::string& p) {
       return features_doc({sheet_base(100, 60), flange("fl", {50, 0, 2}, 20, 60), chamfer(p)});
     },
     {50, -4, 24},
     {50, -4 * std::sqrt(3.0) / 2 - 10, 2 + 10 * std::sqrt(3.0)},
     {1, 0, 0}},
    {"base_width_100_to_120_chamfer_on_a_leg_corner",
     [](const std::string& p) { return flanged_sheet(100, 60, 20, chamfer(p)); },
     [](const std::string& p) { return flanged_sheet(120, 60, 20, chamfer(p)); },
     {100, -4, 15},
     {120, -4, 15},
     {0, 0, 1}},
    {"base_depth_60_to_80_flange_on_the_back_edge",
     [](const std::string& p) {
       return features_doc({sheet_base(100, 60), flange_on(p)});
     },
     [](const std::string& p) {
       return features_doc({sheet_base(100, 80), flange_on(p)});
     },
     {50, 60, 2},
     {50, 80, 2},
     {1, 0, 0}},
    {"mirror_source_grows_10_to_15_fillet_on_the_copy",
     [](const std::string& p) { return mirrored_boss(10, 20, 10, 40, fillet(p)); },
     [](const std::string& p) { return mirrored_boss(10, 20, 15, 40, fillet(p)); },
     {70, 20, 20},
     {70, 20, 25},
     {0, 1, 0}},
    {"mirror_source_sketch_lengthens_fillet_on_the_copy",
     [](const std::string& p) { return mirrored_boss(10, 20, 10, 40, fillet(p)); },
     [](const std::string& p) { return mirrored_boss(5, 20, 10, 40, fillet(p)); },
     {70, 20, 20},
     {75, 20, 20},
     {0, 1, 0}},
    {"mirror_plane_40_to_47_fillet_on_the_copy_s_outer_edge",
     [](const std::string& p) { return mirrored_boss(10, 20, 10, 40, fillet(p)); },
     [](const std::string& p) { return mirrored_boss(10, 20, 10, 47, fillet(p)); },
     {70, 20, 20},
     {84, 20, 20},
     {0, 1, 0}},
    {"mirror_plane_40_to_47_draft_on_the_copy_s_outer_side",
     [](const std::string& p) { return mirrored_boss(10, 20, 10, 40, draft(p)); },
     [](const std::string& p) { return mirrored_boss(10, 20, 10, 47, draft(p)); },
     {70, 20, 15},
     {84, 20, 15},
     {1, 0, 0}},
    {"grid_spacing_10_to_15_chamfer_on_a_first_row_copy",
     [](const std::string& p) { return grid(10, chamfer(p)); },
     [](const std::string& p) { return grid(15, chamfer(p)); },
     {12.5, 0, 5},
     {17.5, 0, 5},
     {1, 0, 0}},
    {"body_added_earlier_fillet_on_the_block",
     [](const std::string& p) { return two_bodies("", false, false, fillet(p)); },
     [](const std::string& p) { return two_bodies(kEarlierBody, false, false, fillet(p)); },
     {70, 0, 10},
     {70, 0, 10},
     {1, 0, 0},
     1,
     2},
    {"earlier_body_suppressed_fillet_on_the_block",
     [](const std::string& p) { return two_bodies("", false, false, fillet(p)); },
     [](const std::string& p) { return two_bodies("", true, false, fillet(p)); },
     {70, 0, 10},
     {70, 0, 10},
     {1, 0, 0},
     1,
     0},
    {"earlier_body_removed_fillet_on_the_block",
     [](const std::string& p) { return two_bodies("", false, false, fillet(p)); },
     [](const std::string& p) { return two_bodies("", false, true, fillet(p)); },
     {70, 0, 10},
     {70, 0, 10},
     {1, 0, 0},
     1,
     0},
};

INSTANTIATE_TEST_SUITE_P(Rows, EverydayEdit, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Edits after which the picked element moved and another element came to lie under the pick's point: a boss 6 wide
// mirrored about x = 40, the mirror plane moved by the copy's width, so the copy's inner edge or side now stands where
// its outer one stood. The name says one element, the point another; the pick fails aloud and follows neither.
struct AmbiguousRow {
  Row row;
  const char* text;  // the failure expected
};
void PrintTo(const AmbiguousRow& r, std::ostream* os) { *os << r.row.name; }

const AmbiguousRow kAmbiguousRows[] = {
    {{"mirror_plane_40_to_43_fillet_on_the_copy_s_outer_edge",
      [](const std::string& p) { return mirrored_boss(12, 18, 10, 40, fillet(p)); },
      [](const std::string& p) { return mirrored_boss(12, 18, 10, 43, fillet(p)); },
      {68, 20, 20},
      {74, 20, 20},
      {0, 1, 0}},
     "the picked edge is ambiguous after an earlier change; pick it again"},
    {{"mirror_plane_40_to_43_draft_on_the_copy_s_outer_side",
      [](const std::string& p) { return mirrored_boss(12, 18, 10, 40, draft(p)); },
      [](const std::string& p) { return mirrored_boss(12, 18, 10, 43, draft(p)); },
      {68, 20, 15},
      {74, 20, 15},
      {1, 0, 0}},
     "the picked face is ambiguous after an earlier change; pick it again"},
};

class AnotherElementUnderThePoint : public ::testing::TestWithParam<AmbiguousRow> {};

TEST_P(AnotherElementUnderThePoint, FailsAsAmbiguous) {
  const Row& r = GetParam().row;
  const RebuildOutput first = rebuild_text(r.before(pick_json(r.p_before, r.d, r.body_before, nullptr)));
  ASSERT_EQ(error_of(first, "x"), "") << "the part before the edit";
  const FeatureStatus* s = status_of(first, "x");
  ASSERT_TRUE(s && s->picks && s->picks->size() == 1) << "the first rebuild reports the pick";
  const ResolvedPick stored = s->picks->front();
  const RebuildOutput fresh = rebuild_text(r.after(pick_json(r.p_after, r.d, r.body_after, nullptr)));
  ASSERT_EQ(error_of(fresh, "x"), "") << "the named element is there, picked fresh";
  const RebuildOutput got = rebuild_text(r.after(pick_json(r.p_before, r.d, r.body_after, &stored)));
  expect_the_rest_built(got);
  EXPECT_EQ(error_of(got, "x"), GetParam().text) << "stored " << stored.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, AnotherElementUnderThePoint, ::testing::ValuesIn(kAmbiguousRows),
                         [](const auto& info) { return std::string(info.param.row.name); });

// ---- work features and projections (work_feature_rows.h): a work plane, a work axis or a sketch's projected edge
// "x" whose pick is stored with the name its first rebuild reported; after the edit it stands where the same pick
// placed fresh puts it.

using work_rows::WorkRow;

work_rows::Stored stored_of(const ResolvedPick& k) {
  return {k.p, k.name, k.body_key, k.body ? std::optional<int>(static_cast<int>(*k.body)) : std::nullopt};
}

std::vector<double> ref_numbers_of(const RebuildOutput& out) {
  const FeatureStatus* s = status_of(out, "x");
  if (s == nullptr || !s->refs || s->refs->empty() || !s->refs->front()) return {};
  const RefNumbers n = ref_numbers(*s->refs->front());
  return work_rows::decided_by_the_pick({n.begin(), n.end()});
}

class WorkFeatureEdit : public ::testing::TestWithParam<WorkRow> {};

TEST_P(WorkFeatureEdit, StandsWhereAFreshPickPutsIt) {
  const WorkRow& r = GetParam();
  const RebuildOutput first = rebuild_text(r.before(work_rows::src_json(r.el, r.p_before, r.d, nullptr)));
  ASSERT_EQ(error_of(first, "x"), "") << "the part before the edit";
  const FeatureStatus* s = status_of(first, "x");
  ASSERT_TRUE(s && s->picks && s->picks->size() == 1) << "the first rebuild reports the pick";
  const ResolvedPick reported = s->picks->front();
  EXPECT_FALSE(reported.body_key.empty());
  const work_rows::Stored stored = stored_of(reported);

  const RebuildOutput fresh = rebuild_text(r.after(work_rows::src_json(r.el, r.p_after, r.d, nullptr)));
  ASSERT_EQ(error_of(fresh, "x"), "") << "the edited part picked fresh";
  expect_the_rest_built(fresh);
  const RebuildOutput got = rebuild_text(r.after(work_rows::src_json(r.el, r.p_before, r.d, &stored)));
  EXPECT_EQ(error_of(got, "x"), "") << "stored " << stored.name;
  const std::vector<double> want = ref_numbers_of(fresh), have = ref_numbers_of(got);
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(have.size(), want.size()) << "stored " << stored.name;
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(have[i], want[i], 1e-6) << i;
}

INSTANTIATE_TEST_SUITE_P(Rows, WorkFeatureEdit, ::testing::ValuesIn(work_rows::work_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

class WorkFeatureOnAnotherElement : public ::testing::TestWithParam<WorkRow> {};

TEST_P(WorkFeatureOnAnotherElement, FailsAsAmbiguous) {
  const WorkRow& r = GetParam();
  const RebuildOutput first = rebuild_text(r.before(work_rows::src_json(r.el, r.p_before, r.d, nullptr)));
  ASSERT_EQ(error_of(first, "x"), "") << "the part before the edit";
  const FeatureStatus* s = status_of(first, "x");
  ASSERT_TRUE(s && s->picks && s->picks->size() == 1) << "the first rebuild reports the pick";
  const work_rows::Stored stored = stored_of(s->picks->front());
  const RebuildOutput fresh = rebuild_text(r.after(work_rows::src_json(r.el, r.p_after, r.d, nullptr)));
  ASSERT_EQ(error_of(fresh, "x"), "") << "the named element is there, picked fresh";
  const RebuildOutput got = rebuild_text(r.after(work_rows::src_json(r.el, r.p_before, r.d, &stored)));
  EXPECT_EQ(error_of(got, "x"), work_rows::kAmbiguousEdge) << "stored " << stored.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, WorkFeatureOnAnotherElement, ::testing::ValuesIn(work_rows::ambiguous_work_rows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
