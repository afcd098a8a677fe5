// Re-found work references, attached sketches that follow their face, and rebuilds running at once.
#include <gtest/gtest.h>

#include <thread>

#include "fixture.h"
#include "kernel/naming/name_reading.h"
#include "kernel/naming/names.h"
#include "kernel/occt.h"
#include "plate_doc.h"
#include "rebuild/apply.h"
#include "rebuild/rebuild.h"
#include "rebuild/refs.h"

namespace korvel {
namespace {

Document load(const std::string& name) {
  auto doc = document_from_json(read_fixture(name));
  EXPECT_TRUE(doc.ok()) << name << ": " << doc.error();
  return doc.ok() ? std::move(*doc) : Document{};
}

const FeatureStatus& status(const RebuildOutput& out, const std::string& id) {
  for (const auto& s : out.features)
    if (s.id == id) return s;
  throw std::runtime_error("no status " + id);
}

// What one refs entry must hold: null, or its type with a point (and direction when given).
struct RefWant {
  std::optional<int> type;  // none: the entry is null
  std::optional<Vec3> point;
  std::optional<Vec3> dir;
};

void expect_refs(const FeatureStatus& s, const std::vector<RefWant>& want) {
  ASSERT_TRUE(s.refs.has_value()) << s.id;
  ASSERT_EQ(s.refs->size(), want.size()) << s.id;
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& got = (*s.refs)[i];
    SCOPED_TRACE(s.id + " entry " + std::to_string(i));
    if (!want[i].type) {
      EXPECT_FALSE(got.has_value());
      continue;
    }
    ASSERT_TRUE(got.has_value());
    // Checked in the form the page receives.
    const RefNumbers n = ref_numbers(*got);
    EXPECT_EQ(n[0], *want[i].type);
    for (int k = 0; k < 3; ++k) {
      if (want[i].point) {
        EXPECT_NEAR(n[1 + k], (*want[i].point)[k], 1e-6);
      }
      if (want[i].dir) {
        EXPECT_NEAR(n[4 + k], (*want[i].dir)[k], 1e-6);
      }
    }
  }
}

struct RefsCase {
  const char* file;
  double top;  // height of the box the references sit on
};

// The box grows from 10 to 12: the top edge, 2 from the pick, is clearly nearer than the bottom one, 12 away, as a
// nameless reference must find it to be moved there at all.
TEST(WorkReferences, FoundAgainAfterTheBoxGrew) {
  for (const RefsCase c : {RefsCase{"refs_before_change.json", 10}, RefsCase{"refs_after_change.json", 12}}) {
    SCOPED_TRACE(c.file);
    const int before = occt_registry_count();
    {
      const RebuildOutput out = rebuild_document(load(c.file));
      for (const auto& s : out.features) EXPECT_TRUE(s.ok) << s.id;
      // The face picked at z = 10 is the top face wherever it now lies, with its outward normal.
      expect_refs(status(out, "wp"), {{3, Vec3{5, 5, c.top}, Vec3{0, 0, 1}}, {}});
      const auto& wa = status(out, "wa");
      expect_refs(wa, {{1, std::nullopt, std::nullopt}, {}, {5, Vec3{10, 10, c.top}, std::nullopt}, {}, {}, {}});
      // The picked top edge along x is still the top edge: its ends lie at the new height.
      const auto* edge = std::get_if<RefLine>(&*(*wa.refs)[0]);
      ASSERT_NE(edge, nullptr);
      EXPECT_NEAR(edge->start[2], c.top, 1e-6);
      EXPECT_NEAR(edge->end[2], c.top, 1e-6);
      EXPECT_NEAR(std::abs(edge->direction[0]), 1, 1e-9);
      EXPECT_FALSE(status(out, "wb").refs.has_value()) << "references that name no body give no refs";
      expect_refs(status(out, "sk"), {{5, Vec3{10, 10, c.top}, std::nullopt}, {}});
      EXPECT_FALSE(status(out, "sn").refs.has_value());
      EXPECT_FALSE(status(out, "e1").refs.has_value());
    }
    EXPECT_EQ(occt_registry_count(), before);
  }
}

TEST(AttachedSketch, FollowsItsFaceAndReportsTheMoveOnlyInItsStatus) {
  struct Case {
    const char* file;
    std::optional<double> moved_to;  // the face's new height when it moved
    double top_of_join;
  };
  for (const Case c : {Case{"attach_face_stays.json", std::nullopt, 15}, Case{"attach_face_moved.json", 12, 17}}) {
    SCOPED_TRACE(c.file);
    const int before = occt_registry_count();
    {
      const RebuildOutput out = rebuild_document(load(c.file));
      const auto& sa = status(out, "sa");
      EXPECT_TRUE(sa.ok);
      ASSERT_EQ(sa.plane_origin.has_value(), c.moved_to.has_value());
      ASSERT_EQ(sa.attach_point.has_value(), c.moved_to.has_value());
      if (c.moved_to) {
        EXPECT_EQ(*sa.plane_origin, (Vec3{0, 0, *c.moved_to}));
        EXPECT_NEAR((*sa.attach_point)[2], *c.moved_to, 1e-9);
      }
      for (const auto& s : out.features) {
        if (s.id != "sa") {
          EXPECT_FALSE(s.plane_origin.has_value()) << s.id;
        }
      }
      ASSERT_EQ(out.infos.size(), 1u);
      EXPECT_NEAR(out.infos[0].bbox[5], c.top_of_join, 1e-6) << "later features use the moved plane";
    }
    EXPECT_EQ(occt_registry_count(), before);
  }
}

TEST(AttachedSketch, WithoutBodiesKeepsItsPlane) {
  const int before = occt_registry_count();
  {
    const RebuildOutput out = rebuild_document(load("attach_without_body.json"));
    EXPECT_TRUE(status(out, "sa").ok);
    EXPECT_FALSE(status(out, "sa").plane_origin.has_value());
    ASSERT_EQ(out.infos.size(), 1u);
    EXPECT_NEAR(out.infos[0].bbox[2], 10, 1e-6);
  }
  EXPECT_EQ(occt_registry_count(), before);
}

TEST(AttachedSketch, WithoutAFaceFacingItsWayKeepsItsPlane) {
  const int before = occt_registry_count();
  {
    const RebuildOutput out = rebuild_document(load("attach_no_face_facing_its_way.json"));
    const auto& sa = status(out, "sa");
    EXPECT_TRUE(sa.ok);
    EXPECT_FALSE(sa.plane_origin.has_value());
    EXPECT_FALSE(sa.attach_point.has_value());
    ASSERT_EQ(out.infos.size(), 1u);
    EXPECT_NEAR(out.infos[0].volume, 1200, 1e-6);
  }
  EXPECT_EQ(occt_registry_count(), before);
}

std::string point2(double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; }

// A rectangle as a sketch region of four lines on no curve.
std::string rect_region(double x0, double y0, double x1, double y1) {
  const auto p = point2;
  const auto line = [](const std::string& a, const std::string& b) {
    return R"({"k":"line","a":)" + a + R"(,"b":)" + b + "}";
  };
  return R"({"loops":[[)" + line(p(x0, y0), p(x1, y0)) + "," + line(p(x1, y0), p(x1, y1)) + "," +
         line(p(x1, y1), p(x0, y1)) + "," + line(p(x0, y1), p(x0, y0)) + "]]}";
}

// An 80 x 40 plate 10 thick ("e1") with a 40 x 20 boss `boss` high on it (suppressed when `boss` is 0), `shift`
// nearer the plate's back than the middle; the boss's sides lie on the sketch curves "front", "right", "back" and
// "left" when `curves` (else on no curve, named by their place in the loop). The features, unclosed.
std::string plate_and_boss(double boss, double shift = 0, bool curves = false) {
  const auto p = point2;
  const double y0 = 10 + shift, y1 = 30 + shift;
  std::string geom;
  if (curves) {
    const auto curve = [](const char* id, const std::string& a, const std::string& b) {
      return R"({"id":")" + std::string(id) + R"(","k":"line","a":)" + a + R"(,"b":)" + b + "}";
    };
    geom = R"("geom":[)" + curve("front", p(20, y0), p(60, y0)) + "," + curve("right", p(60, y0), p(60, y1)) + "," +
           curve("back", p(60, y1), p(20, y1)) + "," + curve("left", p(20, y1), p(20, y0)) + "],";
  }
  return R"({"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("regions":[)" +
         rect_region(0, 0, 80, 40) +
         R"(]},{"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
         R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},)" +
         geom + R"("regions":[)" + rect_region(20, y0, 60, y1) +
         R"(]},{"id":"boss","type":"extrude","sketch":"s2","operation":"join","distance":)" +
         std::to_string(boss > 0 ? boss : 10) + (boss > 0 ? "" : R"(,"suppressed":true)") + "}";
}

// `,"name":"<name>"`, or nothing for an empty name.
std::string name_member(const std::string& name) { return name.empty() ? "" : R"(,"name":")" + name + "\""; }

// The plate and boss with a work plane 5 above the boss's top, picked 1 mm in from the boss's back edge with
// `name` (none when empty).
std::string plate_with_boss_plane(double boss, const std::string& name) {
  return R"({"features":[)" + plate_and_boss(boss) +
         R"(,{"id":"wp","type":"workPlane","baseSrc":{"el":"face","body":0,"p":[40,29,20],"d":[0,0,1])" +
         name_member(name) + R"(},"origin":[0,0,25],"normal":[0,0,1]}]})";
}

// A work plane on the boss's top keeps the top's name: made higher, the boss takes the plane with it, even where
// another face facing the same way (the plate's top) now lies nearer the pick than the boss's top; with the boss
// gone the plane fails aloud instead of staying where nothing holds it.
TEST(WorkReferences, FollowTheNameOfTheirFace) {
  const int before = occt_registry_count();
  {
    const RebuildOutput fresh = rebuild_document(document_from_json(plate_with_boss_plane(10, "")).value());
    const FeatureStatus& picked = status(fresh, "wp");
    ASSERT_TRUE(picked.ok) << picked.error.value_or("");
    ASSERT_TRUE(picked.picks.has_value());
    ASSERT_EQ(picked.picks->size(), 1u);
    const std::string top = name_of::end("boss");
    EXPECT_EQ((*picked.picks)[0].name, top) << "a fresh pick is told the name of its face";
    EXPECT_EQ((*picked.picks)[0].index, 0);

    struct Case {
      double boss;
      std::optional<double> top;  // where the plane's base is found, or none: the plane fails
    };
    for (const Case c : {Case{10, 20}, Case{30, 40}, Case{60, 70}, Case{0, std::nullopt}}) {
      SCOPED_TRACE("boss " + std::to_string(c.boss));
      const RebuildOutput out = rebuild_document(document_from_json(plate_with_boss_plane(c.boss, top)).value());
      const FeatureStatus& wp = status(out, "wp");
      if (!c.top) {
        EXPECT_FALSE(wp.ok);
        EXPECT_EQ(wp.error.value_or(""), "the picked face changed with an earlier edit; pick it again");
        expect_refs(wp, {{}, {}});
        continue;
      }
      EXPECT_TRUE(wp.ok) << wp.error.value_or("");
      // Found by its name, the base is told as a point anywhere on the boss's top.
      expect_refs(wp, {{3, std::nullopt, Vec3{0, 0, 1}}, {}});
      EXPECT_NEAR(ref_numbers(*(*wp.refs)[0])[3], *c.top, 1e-9);
      ASSERT_TRUE(wp.picks.has_value());
      EXPECT_EQ((*wp.picks)[0].name, top);
    }
  }
  EXPECT_EQ(occt_registry_count(), before);
}

// A 10 mm cube "e1" whose top a slot across it cut in two, and a separate block "e2" 20 high beside it, with a work
// plane whose base carries the cube top's name and key at `p`. The pieces of the top lie on one plane, which a work
// plane may still stand on; but where the point lies on a face of the block, the name and the point say two
// different faces, and the plane fails aloud rather than go to the cube.
std::string slotted_cube_and_block_plane(const Vec3& p) {
  return R"({"features":[{"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("regions":[)" +
         rect_region(0, 0, 10, 10) +
         R"(]},{"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
         R"({"id":"s2","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[)" +
         rect_region(20, 0, 30, 10) +
         R"(]},{"id":"e2","type":"extrude","sketch":"s2","distance":20,"operation":"new"},)"
         R"({"id":"s3","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[)" +
         rect_region(4, -1, 6, 11) +
         R"(]},{"id":"slot","type":"extrude","sketch":"s3","distance":2,"operation":"cut","reverse":true,"body":0},)"
         R"({"id":"wp","type":"workPlane","baseSrc":{"el":"face","body":0,"bodyKey":"e1","p":)" +
         vec_text(p[0], p[1], p[2]) + R"(,"d":[0,0,1])" + name_member(name_of::end("e1")) +
         R"(},"origin":[0,0,25],"normal":[0,0,1]}]})";
}

TEST(WorkReferences, AFaceCutInPiecesIsNotStoodOnWhereThePointLiesOnAnotherBody) {
  const int before = occt_registry_count();
  {
    const RebuildOutput on_block =
        rebuild_document(document_from_json(slotted_cube_and_block_plane({25, 5, 20})).value());
    ASSERT_EQ(on_block.infos.size(), 2u);
    const FeatureStatus& lost = status(on_block, "wp");
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.error.value_or(""), "the picked face is ambiguous after an earlier change; pick it again");
    // With its point on nothing, the name still leads the plane to the cube's top.
    const RebuildOutput on_nothing =
        rebuild_document(document_from_json(slotted_cube_and_block_plane({2, 5, 30})).value());
    const FeatureStatus& kept = status(on_nothing, "wp");
    ASSERT_TRUE(kept.ok) << kept.error.value_or("");
    expect_refs(kept, {{3, std::nullopt, Vec3{0, 0, 1}}, {}});
    EXPECT_NEAR(ref_numbers(*(*kept.refs)[0])[3], 10, 1e-9);
  }
  EXPECT_EQ(occt_registry_count(), before);
}

// A block 1 smaller all round and 1 lower than the boss (not shifted), joined to the plate: the features' tail.
std::string inner_block() {
  return R"(,{"id":"s3","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[)" +
         rect_region(21, 11, 59, 29) +
         R"(]},{"id":"inner","type":"extrude","sketch":"s3","operation":"join","distance":9})";
}

// The plate and boss (its sides on curves when `curves`) with a sketch on the plate's top projecting the boss's top
// back edge, taken at its middle with `name` (none when empty), and the plate's top back edge without a name. With
// `inner`, a block 1 smaller all round and 1 lower than the boss stands where the boss stands, hidden inside it.
std::string plate_with_projected_edge(double boss, double shift, bool curves, const std::string& name,
                                      bool inner = false) {
  return R"({"features":[)" + plate_and_boss(boss, shift, curves) + (inner ? inner_block() : "") +
         R"(,{"id":"sp","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[],)"
         R"("sketch":{"entities":[{"srcM":{"el":"edge","body":0,"p":[40,30,20],"d":[1,0,0],"at":"mid")" +
         name_member(name) + R"(}},{},{"srcM":{"el":"edge","body":0,"p":[40,40,10],"d":[1,0,0]}}]}}]})";
}

const ResolvedPick* pick_at(const FeatureStatus& s, Index i) {
  if (!s.picks) return nullptr;
  for (const auto& p : *s.picks)
    if (p.index == i) return &p;
  return nullptr;
}

// An edit of the plate and boss (see plate_and_boss, `inner` the block inside the boss) and where the boss's
// projected element is found after it, or none: the sketch fails.
struct BossEdit {
  const char* what;
  double boss;
  double shift;
  bool curves;
  std::optional<Vec3> at;
  bool inner = false;
};

// The name a fresh projection of the boss's element (the sketch's first source, picked without a name) is told;
// the plate's, picked without one too, must be told one as well.
std::string fresh_boss_name(const std::string& document) {
  const RebuildOutput out = rebuild_document(document_from_json(document).value());
  const FeatureStatus& sp = status(out, "sp");
  EXPECT_TRUE(sp.ok) << sp.error.value_or("");
  const ResolvedPick* top = pick_at(sp, 0);
  const ResolvedPick* plate = pick_at(sp, 1);
  EXPECT_TRUE(plate && !plate->name.empty()) << "a projection without a name is told the name of its element";
  return top ? top->name : std::string();
}

constexpr const char* kEdgeChanged = "the picked edge changed with an earlier edit; pick it again";
constexpr const char* kVertexChanged = "the picked vertex changed with an earlier edit; pick it again";

// What the sketch "sp" projecting an element of the boss (its first source) and one of the plate (its second) found.
struct Projection {
  RefEntry boss, plate;
  std::string boss_name;  // the name told for the boss's element, "" when none
};

// The document's sketch "sp" rebuilt; with `lost`, checked to fail with that text, its boss entry null (never
// another element) and no names told (the stored ones kept), else to build.
Projection projected(const std::string& document, const std::optional<std::string>& lost) {
  const RebuildOutput out = rebuild_document(document_from_json(document).value());
  const FeatureStatus& sp = status(out, "sp");
  Projection found;
  EXPECT_TRUE(sp.refs && sp.refs->size() == 2) << "one entry per link with a source";
  if (!sp.refs || sp.refs->size() != 2) return found;
  found.boss = (*sp.refs)[0];
  found.plate = (*sp.refs)[1];
  if (lost) {
    EXPECT_FALSE(sp.ok);
    EXPECT_EQ(sp.error.value_or(""), *lost);
    EXPECT_FALSE(found.boss.has_value()) << "a lost projection is never given another element";
    EXPECT_FALSE(sp.picks.has_value()) << "a failed sketch keeps the names it stored";
  } else {
    EXPECT_TRUE(sp.ok) << sp.error.value_or("");
    if (const ResolvedPick* top = pick_at(sp, 0)) found.boss_name = top->name;
  }
  return found;
}

// A projected edge keeps the name of the model edge it came from and follows it by that name where the boss grows
// or moves (where, without it, the pick lies between the boss's edges and is lost). A name that only tells the
// edge's place in its loop cannot follow and fails the sketch, as does a projection whose edge is gone: with a block
// left standing where the boss stood, the block's top edge, clearly the nearest, would otherwise take the
// projection. The plate's edge, projected without a name, is found as before and named.
TEST(ProjectedEntities, FollowTheNameOfTheirEdge) {
  const int before = occt_registry_count();
  {
    const std::string identity = fresh_boss_name(plate_with_projected_edge(10, 0, true, ""));
    EXPECT_EQ(identity, name_of::between({name_of::end("boss"), name_of::side("boss", name_of::curve("back"))}));
    const std::string ordinal = fresh_boss_name(plate_with_projected_edge(10, 0, false, ""));
    ASSERT_FALSE(ordinal.empty());
    ASSERT_EQ(name_of::read_name(ordinal).kind, name_of::NameKind::ordinal);

    const BossEdit cases[] = {
        {"as picked", 10, 0, true, Vec3{40, 30, 20}},
        {"30 high: the pick on the back wall", 30, 0, true, Vec3{40, 30, 40}},
        {"60 high", 60, 0, true, Vec3{40, 30, 70}},
        {"moved 8 to the front, off the pick", 10, -8, true, Vec3{40, 22, 20}},
        {"30 high with a name by place", 30, 0, false, std::nullopt},
        {"boss gone", 0, 0, true, std::nullopt},
        {"boss gone, the block's edge 1.4 from the pick", 0, 0, true, std::nullopt, true},
        {"the block inside the boss", 10, 0, true, Vec3{40, 30, 20}, true},
    };
    for (const BossEdit& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string name = c.curves ? identity : ordinal;
      const Projection found = projected(plate_with_projected_edge(c.boss, c.shift, c.curves, name, c.inner),
                                         c.at ? std::nullopt : std::optional<std::string>(kEdgeChanged));
      const auto* plate = found.plate ? std::get_if<RefLine>(&*found.plate) : nullptr;
      ASSERT_NE(plate, nullptr) << "the plate's edge is found whatever became of the boss";
      EXPECT_NEAR(plate->start[1], 40, 1e-6);
      if (!c.at) continue;
      const auto* edge = found.boss ? std::get_if<RefLine>(&*found.boss) : nullptr;
      ASSERT_NE(edge, nullptr);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR((edge->start[k] + edge->end[k]) / 2, (*c.at)[k], 1e-6) << k;
      EXPECT_EQ(found.boss_name, identity);
    }
  }
  EXPECT_EQ(occt_registry_count(), before);
}

// The plate and boss as for a projected edge, with a sketch on the plate's top projecting the boss's top back right
// corner with `name` (none when empty), and the plate's top back right corner without a name.
std::string plate_with_projected_corner(double boss, double shift, bool curves, const std::string& name,
                                        bool inner = false) {
  return R"({"features":[)" + plate_and_boss(boss, shift, curves) + (inner ? inner_block() : "") +
         R"(,{"id":"sp","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[],)"
         R"("sketch":{"entities":[{"srcM":{"el":"vertex","body":0,"p":[60,30,20])" +
         name_member(name) + R"(}},{},{"srcM":{"el":"vertex","body":0,"p":[80,40,10]}}]}}]})";
}

// A projected corner keeps the name of the faces meeting there and follows it where the boss grows or moves (where,
// without it, the pick lies on the boss's side edge and the corner at its foot, the nearest, takes the projection).
// A name that tells the sides' places in their loop only confirms a corner under the pick, and a corner whose boss
// is gone fails the sketch rather than moving to the corner of a block standing where the boss stood.
TEST(ProjectedEntities, FollowTheNameOfTheirCorner) {
  const int before = occt_registry_count();
  {
    const std::string identity = fresh_boss_name(plate_with_projected_corner(10, 0, true, ""));
    EXPECT_EQ(identity, name_of::between({name_of::end("boss"), name_of::side("boss", name_of::curve("back")),
                                          name_of::side("boss", name_of::curve("right"))}));
    const std::string ordinal = fresh_boss_name(plate_with_projected_corner(10, 0, false, ""));
    ASSERT_FALSE(ordinal.empty());
    ASSERT_EQ(name_of::read_name(ordinal).kind, name_of::NameKind::ordinal);

    const BossEdit cases[] = {
        {"as picked", 10, 0, true, Vec3{60, 30, 20}},
        {"30 high: the pick on the boss's side edge", 30, 0, true, Vec3{60, 30, 40}},
        {"60 high", 60, 0, true, Vec3{60, 30, 70}},
        {"moved 8 to the front, off the pick", 10, -8, true, Vec3{60, 22, 20}},
        {"as picked with a name by place", 10, 0, false, Vec3{60, 30, 20}},
        {"30 high with a name by place", 30, 0, false, std::nullopt},
        {"boss gone", 0, 0, true, std::nullopt},
        {"boss gone, the block's corner 1.7 from the pick", 0, 0, true, std::nullopt, true},
        {"the block inside the boss", 10, 0, true, Vec3{60, 30, 20}, true},
    };
    for (const BossEdit& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string name = c.curves ? identity : ordinal;
      const Projection found = projected(plate_with_projected_corner(c.boss, c.shift, c.curves, name, c.inner),
                                         c.at ? std::nullopt : std::optional<std::string>(kVertexChanged));
      const auto* plate = found.plate ? std::get_if<RefPoint>(&*found.plate) : nullptr;
      ASSERT_NE(plate, nullptr) << "the plate's corner is found whatever became of the boss";
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(plate->point[k], (Vec3{80, 40, 10})[k], 1e-6) << k;
      if (!c.at) continue;
      const auto* corner = found.boss ? std::get_if<RefPoint>(&*found.boss) : nullptr;
      ASSERT_NE(corner, nullptr);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(corner->point[k], (*c.at)[k], 1e-6) << k;
      EXPECT_EQ(found.boss_name, name);
    }
  }
  EXPECT_EQ(occt_registry_count(), before);
}

// A work axis picked on a corner keeps the corner's name as a projection does: it follows the boss's top back right
// corner up as the boss grows, and fails with the boss gone rather than taking the plate's corner below it.
TEST(WorkReferences, FollowTheNameOfTheirCorner) {
  const int before = occt_registry_count();
  {
    const auto axis_on_corner = [](double boss, const std::string& name) {
      return R"({"features":[)" + plate_and_boss(boss, 0, true) +
             R"(,{"id":"wa","type":"workAxis","refs":[{"src":{"el":"vertex","body":0,"p":[60,30,20])" +
             name_member(name) + "}}]}]}";
    };
    const std::string corner = name_of::between({name_of::end("boss"), name_of::side("boss", name_of::curve("back")),
                                                 name_of::side("boss", name_of::curve("right"))});
    struct Case {
      double boss;
      std::string name;           // stored with the pick, none when empty
      std::optional<double> top;  // the height the corner is found at, or none: the axis fails
    };
    const Case cases[] = {
        {10, "", 20}, {10, corner, 20}, {30, corner, 40}, {60, corner, 70}, {0, corner, std::nullopt}};
    for (const auto& [boss, name, top] : cases) {
      SCOPED_TRACE("boss " + std::to_string(boss) + " name " + name);
      const RebuildOutput out = rebuild_document(document_from_json(axis_on_corner(boss, name)).value());
      const FeatureStatus& wa = status(out, "wa");
      ASSERT_TRUE(wa.refs.has_value());
      ASSERT_EQ(wa.refs->size(), 1u);
      if (!top) {
        EXPECT_FALSE(wa.ok);
        EXPECT_EQ(wa.error.value_or(""), kVertexChanged);
        EXPECT_FALSE((*wa.refs)[0].has_value());
        continue;
      }
      EXPECT_TRUE(wa.ok) << wa.error.value_or("");
      const auto* found = (*wa.refs)[0] ? std::get_if<RefPoint>(&*(*wa.refs)[0]) : nullptr;
      ASSERT_NE(found, nullptr);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(found->point[k], (Vec3{60, 30, *top})[k], 1e-6) << k;
      const ResolvedPick* told = pick_at(wa, 0);
      EXPECT_EQ(told ? told->name : "(no name told)", corner);
    }
  }
  EXPECT_EQ(occt_registry_count(), before);
}

// An 80 x 40 plate 10 thick with d6 holes through it at y 20 and these x, their centres without ids (each hole's
// faces named by its place in the list), and a sketch on the plate's top projecting the top rim of the hole at x 50
// as a circle, with the circle's normal as projections of circles keep it, and `name` (none when empty).
std::string plate_with_projected_rim(const std::vector<double>& xs, const std::string& name) {
  std::string positions;
  for (const double x : xs) positions += (positions.empty() ? "[" : ",[") + std::to_string(x) + ",20,10]";
  return R"({"features":[{"id":"s1","type":"sketch","plane":{"origin":[0,0,0],"xDir":[1,0,0],"normal":[0,0,1]},)"
         R"("regions":[)" +
         rect_region(0, 0, 80, 40) +
         R"(]},{"id":"e1","type":"extrude","sketch":"s1","distance":10},)"
         R"({"id":"h1","type":"hole","body":0,"normal":[0,0,1],"diameter":6,"depth":0,"through":true,"positions":[)" +
         positions +
         R"(]},{"id":"sp","type":"sketch","plane":{"origin":[0,0,10],"xDir":[1,0,0],"normal":[0,0,1]},"regions":[],)"
         R"("sketch":{"entities":[{"srcM":{"el":"edge","body":0,"p":[53,20,10],"d":[0,0,1])" +
         name_member(name) + "}}]}}]}";
}

// A rim named by its hole's place in the list is confirmed where the pick lies when another hole before it is taken
// away (the place, and so the name, now another), and fails the sketch when its hole has moved off the pick.
TEST(ProjectedEntities, ACircleNamedByPlaceIsConfirmedWhereItLies) {
  const int before = occt_registry_count();
  {
    const RebuildOutput fresh = rebuild_document(document_from_json(plate_with_projected_rim({20, 50}, "")).value());
    const ResolvedPick* rim = pick_at(status(fresh, "sp"), 0);
    ASSERT_NE(rim, nullptr);
    ASSERT_EQ(name_of::read_name(rim->name).kind, name_of::NameKind::ordinal) << rim->name;

    struct Case {
      const char* what;
      std::vector<double> xs;
      std::optional<double> centre;  // where the rim's centre is found, or none: the sketch fails
    };
    const Case cases[] = {
        {"as drilled", {20, 50}, 50},
        {"the hole before it taken away", {50}, 50},
        {"moved off the pick", {20, 45}, std::nullopt},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const RebuildOutput out = rebuild_document(document_from_json(plate_with_projected_rim(c.xs, rim->name)).value());
      const FeatureStatus& sp = status(out, "sp");
      ASSERT_TRUE(sp.refs.has_value());
      ASSERT_EQ(sp.refs->size(), 1u);
      if (!c.centre) {
        EXPECT_FALSE(sp.ok);
        EXPECT_EQ(sp.error.value_or(""), "the picked edge changed with an earlier edit; pick it again");
        EXPECT_FALSE((*sp.refs)[0].has_value());
        continue;
      }
      ASSERT_TRUE(sp.ok) << sp.error.value_or("");
      const auto* circle = (*sp.refs)[0] ? std::get_if<RefCircle>(&*(*sp.refs)[0]) : nullptr;
      ASSERT_NE(circle, nullptr);
      EXPECT_NEAR(circle->centre[0], *c.centre, 1e-6);
      EXPECT_NEAR(circle->radius, 3, 1e-6);
      const ResolvedPick* now = pick_at(sp, 0);
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(name_of::read_name(now->name).family, name_of::read_name(rim->name).family);
    }
  }
  EXPECT_EQ(occt_registry_count(), before);
}

// Rebuilds share only the kernel's registry: two at once must give what each gives alone.
TEST(ConcurrentRebuilds, TwoAtOnceMatchSequentialResultsAndReleaseEverything) {
  const std::vector<std::string> files = {
      "cut_flips_into_material.json",    "loft_square_to_square.json", "revolve_full.json",
      "two_boxes_then_join_bridge.json", "refs_after_change.json",     "failed_feature_goes_on.json"};
  std::vector<Document> docs;
  std::vector<std::string> expected;
  for (const auto& f : files) {
    docs.push_back(load(f));
    const RebuildOutput out = rebuild_document(docs.back());
    auto header = write_summary(out.features, out.infos, out.flat);
    ASSERT_TRUE(header.ok());
    expected.push_back(*header);
  }
  const int before = occt_registry_count();
  std::vector<std::string> mismatches[2];
  auto worker = [&](int lane) {
    for (int round = 0; round < 4; ++round)
      for (size_t i = 0; i < docs.size(); ++i) {
        const size_t k = (i + static_cast<size_t>(lane) * 3) % docs.size();
        const RebuildOutput out = rebuild_document(docs[k]);
        auto header = write_summary(out.features, out.infos, out.flat);
        if (!header.ok() || *header != expected[k]) mismatches[lane].push_back(files[k]);
      }
  };
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();
  EXPECT_TRUE(mismatches[0].empty()) << mismatches[0].front();
  EXPECT_TRUE(mismatches[1].empty()) << mismatches[1].front();
  EXPECT_EQ(occt_registry_count(), before);
}

TEST(ConcurrentRebuilds, TwoBundlesAtOnce) {
  const std::string text = read_fixture("cut_through.json");
  const int before = live_handles();
  std::string results[2];
  std::thread a([&] { results[0] = build_rebuild_bundle(text).value(); });
  std::thread b([&] { results[1] = build_rebuild_bundle(text).value(); });
  a.join();
  b.join();
  EXPECT_GT(results[0].size(), 36u);
  const uint32_t h = static_cast<uint32_t>(static_cast<unsigned char>(results[0][0])) |
                     static_cast<uint32_t>(static_cast<unsigned char>(results[0][1])) << 8;
  EXPECT_EQ(results[0].substr(0, 4 + h), results[1].substr(0, 4 + h)) << "same header from both";
  EXPECT_EQ(live_handles(), before);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

TEST(SnapHolePositions, NearPointsStayFarOnesMoveOntoTheFacingFace) {
  const int before = live_handles();
  {
    const RebuildOutput out = rebuild_document(load("box.json"));
    ASSERT_EQ(out.bodies.size(), 1u);
    const double distance = reference_search_distance(out.bodies);
    const auto moved =
        snap_hole_positions({{5, 5, 10.3}, {5, 5, 13}, {5, 5, 40}, {2, 3, 10}}, {}, out.bodies, 0, {0, 0, 1}, distance);
    ASSERT_TRUE(moved.ok()) << moved.error();
    std::vector<Vec3> snapped;
    for (const PickPlace& at : *moved) snapped.push_back(at.p);
    ASSERT_EQ(snapped.size(), 4u);
    EXPECT_EQ(snapped[0], (Vec3{5, 5, 10.3}));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(snapped[1][k], (Vec3{5, 5, 10})[k], 1e-9);
    EXPECT_EQ(snapped[2], (Vec3{5, 5, 40})) << "beyond the search distance";
    EXPECT_EQ(snapped[3], (Vec3{2, 3, 10}));
  }
  EXPECT_EQ(live_handles(), before);
}

}  // namespace
}  // namespace korvel
