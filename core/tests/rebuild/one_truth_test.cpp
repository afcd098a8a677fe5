// The volume, area and centre a rebuild reports for a body are those of the shape it exports, also for the kinds
// whose measures come from what is known of how they were made (a mesh's solid, a form straight from its patches).
#include <gtest/gtest.h>

#include <string>

#include "mesh_docs.h"
#include "shell_walls.h"

namespace korvel {
namespace {

struct TruthCase {
  const char* label;
  std::string doc;
};

void PrintTo(const TruthCase& c, std::ostream* os) { *os << c.label; }

const char* const kFormCage =
    R"("verts":[[-10,-10,-10],[10,-10,-10],[10,10,-10],[-10,10,-10],[-10,-10,10],[10,-10,10],[10,10,10],[-10,10,10]],)"
    R"("faces":[[0,3,2,1],[4,5,6,7],[0,1,5,4],[1,2,6,5],[2,3,7,6],[3,0,4,7]])";

const std::vector<TruthCase>& truth_cases() {
  static const std::vector<TruthCase> all = {
      {"MeshSolidCube", testing::mesh_document(testing::kMeshSolidFeature, testing::cube_mesh(-3, 2, 5, 7))},
      {"MeshSolidSphere", testing::mesh_document(testing::kMeshSolidFeature, testing::sphere_mesh(12))},
      {"FormBox", features_doc({std::string(R"({"id":"x","type":"form",)") + kFormCage + R"(,"creases":[]})"})},
      {"FormCreasedBox", features_doc({std::string(R"({"id":"x","type":"form",)") + kFormCage +
                                       R"(,"creases":[[4,5],[6,5],[6,7],[4,7]]})"})},
      {"ShelledBlock", features_doc({box_features(40, 30, 20), shell_at({{20, 15, 20}}, 2)})},
  };
  return all;
}

class OneTruth : public ::testing::TestWithParam<TruthCase> {};

TEST_P(OneTruth, ReportedMeasuresAreThoseOfTheExportedShape) {
  auto doc = document_from_json(GetParam().doc);
  ASSERT_TRUE(doc.ok()) << doc.error();
  RebuildOutput out = rebuild_document(*doc);
  for (const auto& f : out.features) ASSERT_TRUE(f.ok) << f.id << ": " << f.error.value_or("");
  ASSERT_FALSE(out.bodies.empty());
  for (size_t i = 0; i < out.bodies.size(); ++i) expect_report_is_export(out, i, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(KnownAndIntegrated, OneTruth, ::testing::ValuesIn(truth_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvel
