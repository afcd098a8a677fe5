// Shells, thickens, lofts and dress-ups that were wrong without a word, rebuilt as whole documents: a shelled pillow
// that came out another body in every rebuild, T-brackets whose sound shells were refused, thickenings, a merging
// mirror and a sweep that left bodies of no volume, dress-ups whose report was not their export, a loft that folds
// back. Each is now the right body, the same in every rebuild and measured as it exports, or a refusal that says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shell_walls.h"

namespace korvel {
namespace {

constexpr double kPi = std::numbers::pi;

enum class Want {
  refused,       // the feature fails with a text starting `text`
  built,         // the feature builds one body, of `volume` (relative 1e-7) when that is not 0
  sound_or_loud  // a sound solid measured as it exports, or a failure with a text; never a body of no volume
};

struct CaseRow {
  const char* label;
  const char* file;
  const char* feature;
  Want want;
  std::string text;   // refused: the start of the refusal
  double volume = 0;  // built: the right volume
};

void PrintTo(const CaseRow& r, std::ostream* os) { *os << r.label; }

const FeatureStatus* status_of(const RebuildOutput& out, const std::string& id) {
  for (const FeatureStatus& s : out.features)
    if (s.id == id) return &s;
  return nullptr;
}

// No body a rebuild reports holds nothing, and every solid one is sound and measured as it exports.
void expect_every_body_sound(const RebuildOutput& out, const std::string& what) {
  for (std::size_t i = 0; i < out.bodies.size(); ++i) {
    if (out.infos[i].surface) continue;
    EXPECT_GT(out.infos[i].volume, 1e-6) << what << ": body " << i;
    EXPECT_TRUE(shape_is_valid(out.bodies[i])) << what << ": body " << i;
    expect_report_is_export(out, i, what + ": body " + std::to_string(i));
  }
}

class OffsetBodies : public ::testing::TestWithParam<CaseRow> {};

TEST_P(OffsetBodies, AreRightSoundAndMeasuredAsExportedOrRefused) {
  const CaseRow& row = GetParam();
  auto doc = document_from_json(read_fixture(row.file));
  ASSERT_TRUE(doc.ok()) << doc.error();
  RebuildOutput out = rebuild_document(*doc);
  const FeatureStatus* status = status_of(out, row.feature);
  ASSERT_NE(status, nullptr);
  const std::string error = status->error.value_or("");
  for (const FeatureStatus& s : out.features) {
    const std::string text = s.error.value_or("");
    EXPECT_EQ(text.find("OCCT"), std::string::npos) << text;
    EXPECT_EQ(text.find("::"), std::string::npos) << text;
  }
  switch (row.want) {
    case Want::refused:
      EXPECT_FALSE(status->ok);
      EXPECT_EQ(error.rfind(row.text, 0), 0u) << error;
      break;
    case Want::built:
      ASSERT_TRUE(status->ok) << error;
      ASSERT_EQ(out.bodies.size(), 1u);
      if (row.volume != 0) {
        EXPECT_NEAR(out.infos[0].volume, row.volume, 1e-7 * row.volume);
      }
      break;
    case Want::sound_or_loud:
      if (!status->ok) {
        EXPECT_FALSE(error.empty());
      }
      break;
  }
  expect_every_body_sound(out, row.label);
}

INSTANTIATE_TEST_SUITE_P(
    IssueDocuments, OffsetBodies,
    ::testing::Values(
        // A 60 x 60 x 6 box cage: its rim bends round a radius of about a quarter of a millimetre, so every one of
        // these walls would fold its offset through itself.
        CaseRow{"PillowWall0_75", "pillow_shell_0.75.json", "sh", Want::refused,
                "shell failed - a wall of 0.75 mm does not fit inside a rounded face of radius"},
        CaseRow{"PillowWall1", "pillow_shell_1.0.json", "sh", Want::refused,
                "shell failed - a wall of 1 mm does not fit inside a rounded face of radius"},
        CaseRow{"PillowWall2_267", "pillow_shell_2.267.json", "sh", Want::refused,
                "shell failed - a wall of 2.267 mm does not fit inside a rounded face of radius"},
        // A box cage creased along its upright edges: the shell's joins by intersection crashed the kernel; at
        // 0.4 mm the refusal's text hung on how long the attempts took, at 1.76 mm the body was measured unlike its
        // export. Refused at once, the same everywhere.
        CaseRow{"CreasedCageWall0_4", "creased_cage_shell_0.4.json", "X", Want::refused,
                "shell failed - the form's faces meet at a crease"},
        CaseRow{"CreasedCageWall1_76", "creased_cage_shell_1.76.json", "X", Want::refused,
                "shell failed - the form's faces meet at a crease"},
        // Thinner than that radius the pillow's skin is offset face by face.
        CaseRow{"PillowWall0_2", "pillow_shell_0.2.json", "sh", Want::built, ""},
        // Mirrored and merged: the wall check took the mirrored half's faces for inside out.
        CaseRow{"TBracketWall1_5", "tbracket_shell_1.5.json", "fmxqonzt0t", Want::built, "", 38851.804221},
        CaseRow{"TBracketWall2", "tbracket_shell_2.0.json", "fmxqonzt0t", Want::built, "", 50975.676299},
        CaseRow{"TBracketWall3", "tbracket_shell_3.0.json", "fmxqonzt0t", Want::built, "", 73888.616386},
        // The offset of a solid came back a bare skin: volume 0.
        CaseRow{"ThickenOutFilletedBox", "thicken_out_filleted_box.json", "X", Want::built, "",
                // the rounded box grown by a ball of radius 2: V + S t + M t^2 + 4/3 pi t^3
                20 * (1200 - (4 - kPi) * 16) + 2 * (2 * (1200 - (4 - kPi) * 16) + 20 * (108 + 8 * kPi)) +
                    4 * (20 * kPi + (108 + 8 * kPi) * kPi / 2) + 4.0 / 3 * kPi * 8},
        CaseRow{"ThickenOutBoxWithHole", "thicken_out_box_with_hole.json", "X", Want::sound_or_loud, ""},
        CaseRow{"ThickenInBoxOneFillet", "thicken_in_box_one_fillet.json", "X", Want::built, "",
                // the inner box keeps the one corner rounded, to radius 2
                36 * 26 * 16 - (4 - kPi) / 4 * 2 * 2 * 16},
        // A chamfer of 2.45 on the edge a fillet of 0.73 left made a wire run through itself; the mirror then
        // merged that body into nothing.
        CaseRow{"MirrorJoinAfterLoftDressups", "mirror_join_after_loft_dressups.json", "m13", Want::sound_or_loud, ""},
        CaseRow{"SweepProfileOffItsPath", "sweep_profile_off_circular_path.json", "X", Want::refused, "sweep failed"},
        // A chamfer on the curved edge a round left on a flat face reaches that far into the flat face: past the
        // edge's radius of curvature there, its line on the flat face runs through the edge's centre of curvature
        // and back out of the body, and its faces cross themselves (the checker finds a wire that runs through
        // itself). No body of that chamfer exists.
        CaseRow{"ChamferPastFilletRadius", "chamfer_past_fillet_radius.json", "c", Want::refused,
                "chamfer failed (distance too large?)"},
        CaseRow{"LoftFilletChamfer", "loft_fillet_chamfer.json", "c8", Want::refused,
                "chamfer failed (distance too large?)"},
        // Short of the radius the same chamfers build, measured as they export.
        CaseRow{"ChamferUnderFilletRadius", "chamfer_under_fillet_radius.json", "c", Want::built, "",
                // the box less its rounded corner, less a 0.9 x 0.9 triangle along the straight 39 + 29 of the
                // chamfered edges and turned a quarter round the round's axis at the arc (centroid at radius 0.7)
                40 * 30 * 20 - (1 - kPi / 4) * 20 - 0.9 * 0.9 / 2 * (39 + 29 + 0.7 * kPi / 2)},
        CaseRow{"LoftFilletChamferUnderTheRound", "loft_fillet_chamfer_0.5.json", "c8", Want::built, ""},
        CaseRow{"LoftTurningBack", "loft_fold.json", "LO", Want::refused, "the loft turns back at section 2"},
        // A revolved bottle, its shoulder rounded outside and in, the neck's outer top edge chamfered 1 mm, opened at
        // the neck: the chamfer's wall, carried on to the opening, was taken for a wall that stood off its face.
        // Each equals OpenCASCADE's thick solid of the same body (the intersection join; the arc join is not done).
        CaseRow{"BottleChamferedNeckWall1_5", "bottle_chamfered_neck_shell_1.5.json", "sh", Want::built, "",
                24772.496332},
        CaseRow{"BottleChamferedNeckWall2", "bottle_chamfered_neck_shell_2.0.json", "sh", Want::built, "",
                32524.091691},
        CaseRow{"BottleChamferedNeckWall3", "bottle_chamfered_neck_shell_3.0.json", "sh", Want::built, "",
                47279.803997},
        CaseRow{"BottleChamferedNeckWithHolesWall2", "bottle_chamfered_neck_holes_shell_2.0.json", "sh", Want::built,
                ""},
        // A 40 x 30 x 20 box rounded r5 along one top edge, opened at the top and at the round: the arc join carries
        // the side's wall up to the round (OpenCASCADE's thick solid), where the body was cut flat at the round's
        // edge.
        CaseRow{"BoxOpenAtItsRound", "box_open_fillet_face_shell_1.5.json", "sh", Want::built, "", 5399.635721},
        // A smooth loft of four circles opened at the top: its sides meeting its flat ends were taken for a form's
        // crease.
        CaseRow{"VaseWall2", "vase_four_circles_shell_2.0.json", "sh", Want::built, ""},
        CaseRow{"VaseWall0_5", "vase_four_circles_shell_0.5.json", "sh", Want::built, ""},
        CaseRow{"VaseWallOutwards1", "vase_four_circles_shell_out_1.0.json", "sh", Want::built, ""},
        // An outward wall on a form's bar: the offset builders' joins ran past the time limit; it is refused at once.
        CaseRow{"FormBarWallOutwards1", "form_bar_shell_out_1.0.json", "sh", Want::refused, "shell failed - "}),
    [](const auto& info) { return std::string(info.param.label); });

// OpenCASCADE's offset builder meets faces in an order that follows where they lie in memory: rebuilt between
// allocations that move everything else about, every document comes back the same to the byte.
TEST(OffsetBodies, SameBundleWhereverTheirShapesLieInMemory) {
  std::mt19937 rng(83);
  std::vector<std::unique_ptr<char[]>> scattered;
  for (const char* file : {"tbracket_shell_2.0.json", "thicken_out_filleted_box.json",
                           "mirror_join_after_loft_dressups.json", "pillow_shell_1.0.json", "pillow_shell_0.2.json"}) {
    SCOPED_TRACE(file);
    const std::string text = read_fixture(file);
    std::set<std::string> bundles;
    for (int round = 0; round < 3; ++round) {
      for (int k = 0; k < 3000; ++k) scattered.emplace_back(new char[8 + rng() % 3000]);
      std::shuffle(scattered.begin(), scattered.end(), rng);
      scattered.resize(scattered.size() / 2);
      auto bundle = build_rebuild_bundle(text, nullptr);
      ASSERT_TRUE(bundle.ok()) << bundle.error();
      bundles.insert(*bundle);
    }
    EXPECT_EQ(bundles.size(), 1u);
  }
}

}  // namespace
}  // namespace korvel
