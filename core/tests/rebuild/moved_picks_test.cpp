// Picks moved by an edit of an earlier feature. A pick that carries the name of its element follows that
// element wherever it went, and is never taken onto an element of another name. A pick without a name (from a
// file written before picks kept them) is pulled along its direction onto the nearest edge or face within the
// search distance, as such picks always were, when that one is at least three times nearer than the next; else it
// fails as ambiguous. Either is left as it is stored.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "kernel/naming/name_reading.h"
#include "outcome.h"
#include "plate_doc.h"

namespace korvel {
namespace {

constexpr double pi = std::numbers::pi;
const std::string kEdgeGone = "referenced edge no longer exists";
const std::string kEdgeChanged = "the picked edge changed with an earlier edit; pick it again";
const std::string kFaceGone = "referenced face no longer exists";
const std::string kEdgeAmbiguous = "the picked edge is ambiguous after an earlier change; pick it again";
const std::string kFaceAmbiguous = "the picked face is ambiguous after an earlier change; pick it again";
const std::string kHoleOffItsFace = "a hole's position no longer lies on its face; place the hole again";

// What a fillet of radius r takes from a straight edge of length l between two square faces.
double fillet_loss(double r, double l) { return (1 - pi / 4) * r * r * l; }

const FeatureStatus* status_of(const RebuildOutput& out, const std::string& id) {
  for (const auto& s : out.features)
    if (s.id == id) return &s;
  return nullptr;
}

// The name feature x's only pick resolved to, as the page stores it after a rebuild of `features`.
std::string resolved_name(const std::vector<std::string>& features) {
  const RebuildOutput out = rebuild_text(features_doc(features));
  const FeatureStatus* s = status_of(out, "x");
  EXPECT_TRUE(s && s->picks && s->picks->size() == 1) << "no name reported";
  if (!s || !s->picks || s->picks->size() != 1) return "";
  EXPECT_FALSE(s->picks->front().name.empty());
  return s->picks->front().name;
}

std::string with_name(const std::string& name) { return name.empty() ? "" : R"(,"name":")" + name + "\""; }

struct EdgeCase {
  const char* name;
  const char* kind;  // "fillet" or "chamfer"
  double height;     // of the 80 x 40 plate the edge was picked on at height 10
  bool named;        // the pick carries the name it resolved to then
  std::string error;
  double loss;  // what the dress-up takes when it succeeds
  // The top edge is the one dressed; false: the bottom one.
  bool top = true;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class EdgePickAfterEdit : public ::testing::TestWithParam<EdgeCase> {};

// The edge along y at x 80, z 10, picked when the plate was 10 high.
TEST_P(EdgePickAfterEdit, FollowsItsNameOrFailsLoudly) {
  const EdgeCase& c = GetParam();
  const std::string size = std::string(c.kind) == "fillet" ? R"("radius":5)" : R"("distance":5)";
  const auto dress = [&](const std::string& name) {
    return R"({"id":"x","type":")" + std::string(c.kind) + R"(","edges":[{"body":0,"p":[80,20,10],"d":[0,1,0])" +
           with_name(name) + "}]," + size + "}";
  };
  const std::string name = c.named ? resolved_name({curved_plate_features(80, 40, 10), dress("")}) : "";
  const RebuildOutput out = rebuild_text(features_doc({curved_plate_features(80, 40, c.height), dress(name)}));
  EXPECT_EQ(error_of(out, "x"), c.error);
  expect_bodies(out, {{"e1", 80 * 40 * c.height - (c.error.empty() ? c.loss : 0), 1}});
  const FeatureStatus* s = status_of(out, "x");
  ASSERT_NE(s, nullptr);
  if (!c.error.empty()) {
    EXPECT_FALSE(s->picks) << "a failed feature keeps its picks as they are stored";
    return;
  }
  EXPECT_NEAR(out.infos[0].bbox[5], c.height, 1e-6);
  // Material taken off the top edge lowers the centre of mass; off the bottom edge it raises it.
  if (c.top) {
    EXPECT_LT(out.infos[0].cog[2], c.height / 2) << "the top edge is dressed";
  } else {
    EXPECT_GT(out.infos[0].cog[2], c.height / 2) << "the bottom edge is dressed";
  }
  if (!c.named && std::abs(c.height - 10) > 0.5) {
    // A pick without a name, pulled onto an edge, is reported where it was pulled, with that edge's name.
    ASSERT_TRUE(s->picks && s->picks->size() == 1);
    const ResolvedPick& pulled = s->picks->front();
    EXPECT_FALSE(pulled.name.empty());
    EXPECT_NEAR(pulled.p[0], 80, 1e-9);
    EXPECT_TRUE(std::abs(pulled.p[2] - c.height) < 1e-6 || std::abs(pulled.p[2]) < 1e-6) << pulled.p[2];
    return;
  }
  // The pick is reported with the name of the top edge, on it.
  ASSERT_TRUE(s->picks && s->picks->size() == 1);
  const ResolvedPick& pick = s->picks->front();
  EXPECT_EQ(pick.index, 0u);
  EXPECT_FALSE(pick.name.empty());
  if (c.named) {
    EXPECT_EQ(pick.name, name);
  }
  EXPECT_NEAR(pick.p[0], 80, 1e-9);
  EXPECT_NEAR(pick.p[2], c.height, 0.5);
  ASSERT_TRUE(pick.d);
  EXPECT_NEAR((*pick.d)[1], 1, 1e-9) << "the direction keeps the way it was stored";
}

INSTANTIATE_TEST_SUITE_P(
    Table, EdgePickAfterEdit,
    ::testing::Values(EdgeCase{"unchanged", "fillet", 10, false, "", fillet_loss(5, 40)},
                      EdgeCase{"half_a_millimetre_up", "fillet", 10.5, false, "", fillet_loss(5, 40)},
                      // Without a name, a pick off every edge goes to the nearest edge along its direction.
                      EdgeCase{"two_up", "fillet", 12, false, "", fillet_loss(5, 40)},
                      EdgeCase{"chamfer_two_up", "chamfer", 12, false, "", 12.5 * 40},
                      // As near to the bottom edge as to the top one, or not three times nearer to one: a pick
                      // without a name is not moved by a guess; only a name tells the two apart.
                      EdgeCase{"midway_between_two_edges", "fillet", 20, false, kEdgeAmbiguous, 0},
                      EdgeCase{"twice_as_near_the_bottom", "fillet", 30, false, kEdgeAmbiguous, 0},
                      // 10 from the bottom edge, 40 from the top one: clearly the bottom one.
                      EdgeCase{"four_times_as_near_the_bottom", "fillet", 50, false, "", fillet_loss(5, 40), false},
                      // With its name, the pick follows the top edge however far it went, also where the
                      // bottom edge is the nearer one.
                      EdgeCase{"named_two_up", "fillet", 12, true, "", fillet_loss(5, 40)},
                      EdgeCase{"named_midway_between_two_edges", "fillet", 20, true, "", fillet_loss(5, 40)},
                      EdgeCase{"named_twice_as_near_the_bottom", "fillet", 30, true, "", fillet_loss(5, 40)},
                      EdgeCase{"named_chamfer_midway", "chamfer", 20, true, "", 12.5 * 40}),
    [](const auto& info) { return std::string(info.param.name); });

// A name nothing on the part carries (a file from a version that named its elements otherwise, a piece of a curve
// another curve reshaped) tells nothing about where the edge went: the pick is taken only where its point still
// lies, within 0.5 mm of an edge, and is never pulled along its direction onto the nearest one, as a pick without a
// name is. Even there only an edge of the same name in all but which piece of its curve it is: the edge of another
// feature, side or curve under the point is another edge.
TEST(EdgePickAfterEdit, ANameNothingCarriesIsTakenOnlyWhereItsPointLiesOnAnEdgeOfItsWholeName) {
  const auto dress = [](const std::string& name) {
    return R"({"id":"x","type":"fillet","radius":5,"edges":[{"body":0,"p":[80,20,10],"d":[0,1,0],"name":")" + name +
           R"("}]})";
  };
  struct Row {
    const char* name;  // stored; the plate's right line is "right" and makes one whole side
    double height;     // the plate's, the pick lying at 10
    std::string error;
  };
  const Row rows[] = {{"<e1:end|e1:side:cright[5,40]>", 10.4, ""},
                      {"<e1:end|e1:side:cright[5,40]>", 12, kEdgeGone},
                      {"<e1:end|e1:side:cright[5,40]>", 20, kEdgeGone},
                      {"e9:side:c9", 10.4, kEdgeChanged},
                      {"<e1:end|e1:side:cleft[5,40]>", 10.4, kEdgeChanged},
                      {"<e1:start|e1:side:cright[5,40]>", 10.4, kEdgeChanged},
                      {"e9:side:c9", 12, kEdgeGone}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(r.height));
    const RebuildOutput out = rebuild_text(features_doc({curved_plate_features(80, 40, r.height), dress(r.name)}));
    EXPECT_EQ(error_of(out, "x"), r.error);
    expect_bodies(out, {{"e1", 80 * 40 * r.height - (r.error.empty() ? fillet_loss(5, 40) : 0), 1}});
    const FeatureStatus* s = status_of(out, "x");
    ASSERT_NE(s, nullptr);
    if (!r.error.empty()) {
      EXPECT_FALSE(s->picks) << "a failed feature keeps its picks as they are stored";
      continue;
    }
    // Taken where its point lies: reported there, with the name of the edge it lies on, so the page stores the
    // name of today's element in place of the one nothing carries.
    ASSERT_TRUE(s->picks && s->picks->size() == 1);
    EXPECT_EQ(s->picks->front().name, "<e1:end|e1:side:cright>");
    EXPECT_EQ(s->picks->front().p, (Vec3{80, 20, 10}));
  }
}

// A name that holds a place in a list (here the side's place in the region's loop, the sketch having no curves)
// could be handed to another element by an edit: it only confirms the edge under the pick's point, whatever that
// edge is named now, and never leads the pick to another place.
TEST(EdgePickAfterEdit, ANameByPlaceOnlyConfirmsTheEdgeUnderItsPoint) {
  const auto dress = [](const std::string& name) {
    return R"({"id":"x","type":"fillet","radius":5,"edges":[{"body":0,"p":[80,20,10],"d":[0,1,0])" + with_name(name) +
           "}]}";
  };
  const std::string name = resolved_name({plate_features(80, 40, 10), dress("")});
  ASSERT_NE(name.find("r0l0s"), std::string::npos) << name;
  struct Row {
    double height;  // the plate's, the pick lying at 10
    std::string error;
  };
  for (const Row& r :
       {Row{10, ""}, Row{10.4, ""}, Row{12, "the picked edge changed with an earlier edit; pick it again"},
        Row{20, "the picked edge changed with an earlier edit; pick it again"}}) {
    SCOPED_TRACE(r.height);
    const RebuildOutput out = rebuild_text(features_doc({plate_features(80, 40, r.height), dress(name)}));
    EXPECT_EQ(error_of(out, "x"), r.error);
    expect_bodies(out, {{"e1", 80 * 40 * r.height - (r.error.empty() ? fillet_loss(5, 40) : 0), 1}});
    if (r.error.empty()) {
      EXPECT_LT(out.infos[0].cog[2], r.height / 2) << "the top edge is dressed";
    }
  }
}

// A stored name is matched whole: one that holds a NUL after an element's name names nothing, and the pick,
// off every edge, fails rather than follow the element whose name it starts with.
TEST(EdgePickAfterEdit, ANameCutShortByANulNamesNothing) {
  const auto dress = [](const std::string& name) {
    return R"({"id":"x","type":"fillet","radius":5,"edges":[{"body":0,"p":[80,20,10],"d":[0,1,0])" + name + "}]}";
  };
  const std::string name = resolved_name({curved_plate_features(80, 40, 10), dress("")});
  const RebuildOutput out =
      rebuild_text(features_doc({curved_plate_features(80, 40, 20), dress(R"(,"name":")" + name + R"(\u0000x")")}));
  EXPECT_EQ(error_of(out, "x"), kEdgeGone);
  const RebuildOutput whole = rebuild_text(features_doc({curved_plate_features(80, 40, 20), dress(with_name(name))}));
  EXPECT_EQ(error_of(whole, "x"), "") << "the name itself still finds the edge";
}

struct FaceCase {
  const char* name;
  double tower;  // the tower on the plate reaches this far along x; the pick lay at x 45 when it reached 40
  bool named;
  std::string hole_error, shell_error;
};
void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

class FacePickAfterEdit : public ::testing::TestWithParam<FaceCase> {};

// An 80 x 40 x 10 plate with a tower 20 high on its left end; the picks lie on the plate's top at x 45.
std::vector<std::string> stepped_block(double tower) {
  return {plate_features(80, 40, 10), rect_extrusion("s2", "e2", 0, 0, tower, 40, 20, "join")};
}
double stepped_volume(double tower) { return 80 * 40 * 10 + tower * 40 * 10; }

std::vector<std::string> with(std::vector<std::string> features, const std::string& more) {
  features.push_back(more);
  return features;
}

TEST_P(FacePickAfterEdit, HoleFollowsItsFaceOrFailsLoudly) {
  const FaceCase& c = GetParam();
  const auto hole = [](const std::string& name) {
    return R"({"id":"x","type":"hole","body":0,"normal":[0,0,1],"diameter":6,"depth":0,"through":true,)"
           R"("positions":[[45,20,10]])" +
           (name.empty() ? "" : R"(,"positionNames":[")" + name + "\"]") + "}";
  };
  const std::string name = c.named ? resolved_name(with(stepped_block(40), hole(""))) : "";
  const RebuildOutput out = rebuild_text(features_doc(with(stepped_block(c.tower), hole(name))));
  EXPECT_EQ(error_of(out, "x"), c.hole_error);
  // A hole that still finds the plate's top goes through the 10 mm plate beside the step.
  expect_bodies(out, {{"e1", stepped_volume(c.tower) - (c.hole_error.empty() ? 9 * pi * 10 : 0), 1}});
}

TEST_P(FacePickAfterEdit, ShellFollowsItsFaceOrFailsLoudly) {
  const FaceCase& c = GetParam();
  const auto shell = [](const std::string& at, const std::string& name) {
    return R"({"id":"x","type":"shell","faces":[{"body":0,"p":)" + at + R"(,"d":[0,0,1])" + with_name(name) +
           R"(}],"thickness":1})";
  };
  const std::string name = c.named ? resolved_name(with(stepped_block(40), shell("[45,20,10]", ""))) : "";
  const RebuildOutput out = rebuild_text(features_doc(with(stepped_block(c.tower), shell("[45,20,10]", name))));
  EXPECT_EQ(error_of(out, "x"), c.shell_error);
  ASSERT_EQ(out.infos.size(), 1u);
  if (!c.shell_error.empty()) {
    expect_close(out.infos[0].volume, stepped_volume(c.tower), "volume");
    return;
  }
  // The plate's top is the face removed: the same part as with the plate's top picked where it is now.
  const RebuildOutput fresh = rebuild_text(features_doc(with(stepped_block(c.tower), shell("[65,20,10]", ""))));
  ASSERT_EQ(error_of(fresh, "x"), "");
  expect_close(out.infos[0].volume, fresh.infos[0].volume, "volume", 1e-9);
  expect_close(out.infos[0].area, fresh.infos[0].area, "area", 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FacePickAfterEdit,
    ::testing::Values(FaceCase{"unchanged", 40, false, "", ""},
                      // Without a name: a hole position and a picked face move onto the nearest
                      // face looking their way, as they always did.
                      FaceCase{"tower_grown_past_the_pick", 46, false, "", ""},
                      // 5 below the plate's top, 10 below the tower's: not clearly one.
                      FaceCase{"tower_grown_far_past_the_pick", 50, false, kFaceAmbiguous, kFaceAmbiguous},
                      // With its name: the plate's top is found; the hole's place on it is now
                      // under the tower, so the hole says so rather than move sideways.
                      FaceCase{"named_tower_grown_past_the_pick", 46, true, kHoleOffItsFace, ""},
                      FaceCase{"named_tower_grown_far_past_the_pick", 50, true, kHoleOffItsFace, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A cut of [x0, x1] x [y0, y1] from the top of the 10 mm plate, `depth` deep.
std::string top_cut(double x0, double y0, double x1, double y1, double depth) {
  return R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[],)"
         R"("regions":[{"loops":[[{"k":"line","a":[)" +
         num_text(x0) + "," + num_text(y0) + R"(],"b":[)" + num_text(x1) + "," + num_text(y0) +
         R"(]},{"k":"line","a":[)" + num_text(x1) + "," + num_text(y0) + R"(],"b":[)" + num_text(x1) + "," +
         num_text(y1) + R"(]},{"k":"line","a":[)" + num_text(x1) + "," + num_text(y1) + R"(],"b":[)" + num_text(x0) +
         "," + num_text(y1) + R"(]},{"k":"line","a":[)" + num_text(x0) + "," + num_text(y1) + R"(],"b":[)" +
         num_text(x0) + "," + num_text(y0) + R"(]}]]}]},{"id":"e2","type":"extrude","sketch":"s2","distance":)" +
         num_text(depth) + R"(,"operation":"cut","reverse":true})";
}

// Two slots across the plate's top, from x 20 to 25 and from x 50 to 55, 5 deep, cut by one feature: the top and its
// front edge each in three pieces.
std::string two_slots() {
  const auto region = [](double x0, double x1) {
    const auto line = [](double ax, double ay, double bx, double by) {
      return R"({"k":"line","a":[)" + num_text(ax) + "," + num_text(ay) + R"(],"b":[)" + num_text(bx) + "," +
             num_text(by) + "]}";
    };
    return R"({"loops":[[)" + line(x0, -1, x1, -1) + "," + line(x1, -1, x1, 41) + "," + line(x1, 41, x0, 41) + "," +
           line(x0, 41, x0, -1) + "]]}";
  };
  return R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"geom":[],)"
         R"("regions":[)" +
         region(20, 25) + "," + region(50, 55) +
         R"(]},{"id":"e2","type":"extrude","sketch":"s2","distance":5,"operation":"cut","reverse":true})";
}

struct SplitCase {
  const char* name;
  const char* list;          // "edges" of a fillet or "faces" of a shell
  std::string cut;           // the feature that splits the picked element, inserted before the dress-up
  Vec3 pick;                 // where the element was picked before the cut
  std::optional<Vec3> kept;  // the same element picked fresh on the cut plate; none: the pick must fail
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitByAnEarlierFeature : public ::testing::TestWithParam<SplitCase> {};

// The pick, named on the plate before the cut: it keeps the piece under its point, or fails loudly when its
// point lies on none of the pieces; never another element.
TEST_P(SplitByAnEarlierFeature, KeepsThePieceUnderItsPointOrFailsLoudly) {
  const SplitCase& c = GetParam();
  const bool edges = std::string(c.list) == "edges";
  const auto dress = [&](const Vec3& p, const std::string& name) {
    const std::string pick = R"({"body":0,"p":)" + vec_text(p[0], p[1], p[2]) +
                             (edges ? R"(,"d":[1,0,0])" : R"(,"d":[0,0,1])") + with_name(name) + "}";
    return edges ? R"({"id":"x","type":"fillet","edges":[)" + pick + R"(],"radius":2})"
                 : R"({"id":"x","type":"shell","faces":[)" + pick + R"(],"thickness":1})";
  };
  const std::string name = resolved_name({curved_plate_features(80, 40, 10), dress(c.pick, "")});
  const RebuildOutput out = rebuild_text(features_doc({curved_plate_features(80, 40, 10), c.cut, dress(c.pick, name)}));
  ASSERT_EQ(out.infos.size(), 1u);
  if (!c.kept) {
    EXPECT_EQ(error_of(out, "x"), edges ? "the picked edge was split by an earlier change; pick it again"
                                        : "the picked face was split by an earlier change; pick it again");
    EXPECT_FALSE(status_of(out, "x")->picks);
    return;
  }
  EXPECT_EQ(error_of(out, "x"), "");
  const RebuildOutput fresh =
      rebuild_text(features_doc({curved_plate_features(80, 40, 10), c.cut, dress(*c.kept, "")}));
  ASSERT_EQ(error_of(fresh, "x"), "");
  expect_close(out.infos[0].volume, fresh.infos[0].volume, "volume", 1e-9);
  expect_close(out.infos[0].area, fresh.infos[0].area, "area", 1e-9);
  // Noted by the piece's own name, as a fresh pick on it is: the name it was stored with is both pieces' now.
  const FeatureStatus* s = status_of(out, "x");
  const FeatureStatus* f = status_of(fresh, "x");
  ASSERT_TRUE(s->picks && s->picks->size() == 1 && f->picks && f->picks->size() == 1);
  EXPECT_EQ(s->picks->front().name, f->picks->front().name);
  // An edge along a face the cut split is a piece by the face's piece it bounds.
  EXPECT_TRUE(s->picks->front().name.starts_with(name + "[") ||
              s->picks->front().name.starts_with(name.substr(0, name.size() - 1) + "[") ||
              (s->picks->front().name != name &&
               name_of::whole_name_matches(name, s->picks->front().name, name_of::Confirm::reshaped)))
      << s->picks->front().name << " is no piece of " << name;
}

// The front top edge along x at y 0, z 10, cut through by a notch from x 30 to 50 (10 deep along y, through the
// plate); the top face cut across by a slot from x 35 to 45, 5 deep.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitByAnEarlierFeature,
    ::testing::Values(
        SplitCase{"edge_point_in_the_notch",
                  "edges",
                  rect_extrusion("s2", "e2", 30, 0, 50, 10, 10, "cut"),
                  {40, 0, 10},
                  std::nullopt},
        SplitCase{"edge_point_on_the_left_piece",
                  "edges",
                  rect_extrusion("s2", "e2", 30, 0, 50, 10, 10, "cut"),
                  {20, 0, 10},
                  Vec3{20, 0, 10}},
        // As near to the right piece's end as to the notch's edges there: the piece carries the name.
        SplitCase{"edge_point_at_the_right_piece_end",
                  "edges",
                  rect_extrusion("s2", "e2", 30, 0, 50, 10, 10, "cut"),
                  {50.3, 0, 10},
                  Vec3{65, 0, 10}},
        SplitCase{"face_point_in_the_slot", "faces", top_cut(35, 0, 45, 40, 5), {40, 20, 10}, std::nullopt},
        SplitCase{"face_point_on_the_right_half", "faces", top_cut(35, 0, 45, 40, 5), {60, 20, 10}, Vec3{60, 20, 10}},
        // In three pieces, the middle one told apart from both others by the walls of both slots.
        SplitCase{"face_point_on_the_middle_of_three", "faces", two_slots(), {40, 20, 10}, Vec3{40, 20, 10}},
        SplitCase{"face_point_on_the_last_of_three", "faces", two_slots(), {70, 20, 10}, Vec3{70, 20, 10}},
        SplitCase{"face_point_in_the_second_slot", "faces", two_slots(), {52, 20, 10}, std::nullopt},
        SplitCase{"edge_point_on_the_middle_of_three", "edges", two_slots(), {40, 0, 10}, Vec3{40, 0, 10}},
        SplitCase{"edge_point_on_the_first_of_three", "edges", two_slots(), {10, 0, 10}, Vec3{10, 0, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two 10 mm cubes side by side, keys e1 (x 0..10) and e2 (x 20..30), their sides named after their sketches' lines. A
// pick whose name and key say an element of e1 while its point lies on the like element of e2 says two things:
// whichever it followed could be the wrong one, so it fails aloud, for a thickened face as for a shell's face or a
// chamfer's edge. Where its point lies on nothing, the name leads it back to e1.
struct OtherBodyCase {
  const char* name;
  const char* type;  // "thicken", "shell" or "chamfer"
  Vec3 moved;        // added to the point on e1 the name was taken at
  std::string error;
};
void PrintTo(const OtherBodyCase& c, std::ostream* os) { *os << c.name; }

class OtherBodyUnderThePoint : public ::testing::TestWithParam<OtherBodyCase> {};

TEST_P(OtherBodyUnderThePoint, FailsAloudAndNeverFollowsTheKey) {
  const OtherBodyCase& c = GetParam();
  const bool edge = std::string(c.type) == "chamfer";
  const Vec3 at = edge ? Vec3{5, 0, 10} : Vec3{5, 5, 10};
  const auto pick = [&](const Vec3& p, const std::string& name) {
    const std::string list = edge ? "edges" : "faces";
    const std::string size = edge                             ? R"("distance":1)"
                             : std::string(c.type) == "shell" ? R"("thickness":1)"
                                                              : R"("distance":2)";
    return R"({"id":"x","type":")" + std::string(c.type) + R"(",")" + list + R"(":[{"body":0,"p":)" +
           vec_text(p[0], p[1], p[2]) + R"(,"d":)" + (edge ? "[1,0,0]" : "[0,0,1]") +
           (name.empty() ? "" : R"(,"bodyKey":"e1")") + with_name(name) + "}]," + size + "}";
  };
  const std::vector<std::string> boxes = {rect_extrusion("s1", "e1", 0, 0, 10, 10, 10, "new", true),
                                          rect_extrusion("s2", "e2", 20, 0, 30, 10, 10, "new", true)};
  const std::string name = resolved_name(with(boxes, pick(at, "")));
  ASSERT_FALSE(name.empty());
  const RebuildOutput out =
      rebuild_text(features_doc(with(boxes, pick({at[0] + c.moved[0], at[1] + c.moved[1], at[2] + c.moved[2]}, name))));
  EXPECT_EQ(error_of(out, "x"), c.error);
  if (!c.error.empty()) {
    // Nothing was built on either cube.
    ASSERT_EQ(out.infos.size(), 2u);
    expect_close(out.infos[0].volume, 1000, "volume");
    expect_close(out.infos[1].volume, 1000, "volume");
    return;
  }
  // Built on e1's element, as the pick at its point builds it.
  const RebuildOutput fresh = rebuild_text(features_doc(with(boxes, pick(at, ""))));
  ASSERT_EQ(error_of(fresh, "x"), "");
  ASSERT_EQ(out.infos.size(), fresh.infos.size());
  for (std::size_t i = 0; i < out.infos.size(); ++i) {
    expect_close(out.infos[i].volume, fresh.infos[i].volume, "volume", 1e-9);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.infos[i].cog[k], fresh.infos[i].cog[k], 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OtherBodyUnderThePoint,
    ::testing::Values(OtherBodyCase{"thicken_point_on_the_other_cube", "thicken", {20, 0, 0}, kFaceAmbiguous},
                      OtherBodyCase{"shell_point_on_the_other_cube", "shell", {20, 0, 0}, kFaceAmbiguous},
                      OtherBodyCase{"chamfer_point_on_the_other_cube", "chamfer", {20, 0, 0}, kEdgeAmbiguous},
                      OtherBodyCase{"thicken_point_on_nothing", "thicken", {0, 0, 30}, ""},
                      OtherBodyCase{"shell_point_on_nothing", "shell", {0, 0, 30}, ""},
                      OtherBodyCase{"chamfer_point_on_nothing", "chamfer", {0, 0, 30}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
