// Triangle meshes sent with the document made into solids, and meshes refused before any modelling.
#include <gtest/gtest.h>

#include "mesh_docs.h"
#include "outcome.h"

namespace korvel {
namespace {

// A 10 mm cube: 8 corners, two outward triangles per side.
const std::string kCorners = "[0,0,0, 10,0,0, 10,10,0, 0,10,0, 0,0,10, 10,0,10, 10,10,10, 0,10,10]";
const std::string kSides = "0,2,1, 0,3,2, 4,5,6, 4,6,7, 0,1,5, 0,5,4, 3,7,6, 3,6,2, 0,4,7, 0,7,3, 1,2,6";
const std::string kLastSide = ", 1,6,5";

std::string mesh_doc(const std::string& positions, const std::string& indices, const std::string& named = "m1") {
  return R"({"features":[{"id":"ms","type":"meshSolid","mesh":")" + named + R"("}],"meshes":[)" +
         R"({"id":"other","positions":[],"indices":[]},{"id":"m1","positions":)" + positions + R"(,"indices":[)" +
         indices + "]}]}";
}

// The indices of a list, each raised by `by`.
std::string shifted(const std::string& indices, int by) {
  std::string out;
  std::size_t at = 0;
  while (at < indices.size()) {
    std::size_t end = indices.find(',', at);
    if (end == std::string::npos) end = indices.size();
    out += (out.empty() ? "" : ",") + std::to_string(std::stoi(indices.substr(at, end - at)) + by);
    at = end + 1;
  }
  return out;
}

using testing::cube_mesh;
using testing::cubes_touching;
using testing::TestMesh;

std::string doc_of(const TestMesh& m) { return testing::mesh_document(testing::kMeshSolidFeature, m); }

TestMesh without_last_triangle(TestMesh m) {
  m.i.resize(m.i.size() - 3);
  return m;
}

struct MeshCase {
  const char* name;
  std::string doc;
  std::string error;  // empty: the solid is made
  double volume = 0;
  std::string warning = {};
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class MeshSolid : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshSolid, MakesTheSolidOrSaysWhatIsWrongWithTheMesh) {
  const MeshCase& c = GetParam();
  const int registry_before = occt_registry_count();
  {
    const RebuildOutput out = rebuild_text(c.doc);
    EXPECT_EQ(error_of(out, "ms"), c.error);
    ASSERT_EQ(out.features.size(), 1u);
    EXPECT_EQ(out.features[0].warning.value_or(""), c.warning);
    if (c.error.empty()) {
      expect_bodies(out, {{"ms", c.volume, 1}});  // one valid solid by OpenCASCADE's checker
    } else {
      EXPECT_TRUE(out.bodies.empty());
    }
  }
  EXPECT_EQ(occt_registry_count(), registry_before);
}

std::vector<MeshCase> cases() {
  std::vector<MeshCase> out = {
      MeshCase{"ClosedCube", mesh_doc(kCorners, kSides + kLastSide), "", 1000},
      // The front end's scan mesh: a corner of a 10 mm cube, one tetrahedron.
      MeshCase{"FrontEndTetrahedron", mesh_doc("[0,0,0, 10,0,0, 0,10,0, 0,0,10]", "0,2,1, 0,1,3, 1,2,3, 0,3,2"), "",
               1000.0 / 6},
      // A degenerate triangle is left out; the rest still closes.
      MeshCase{"DegenerateTriangleSkipped", mesh_doc(kCorners, kSides + kLastSide + ", 0,0,1"), "", 1000},
      // Only the first piece is made, and the status says so.
      MeshCase{"TwoSeparateCubes",
               mesh_doc("[0,0,0, 10,0,0, 10,10,0, 0,10,0, 0,0,10, 10,0,10, 10,10,10, 0,10,10, "
                        "20,0,0, 30,0,0, 30,10,0, 20,10,0, 20,0,10, 30,0,10, 30,10,10, 20,10,10]",
                        kSides + kLastSide + ", " + shifted(kSides + kLastSide, 8)),
               "", 1000, "converted the first of 2 separate pieces"},
      MeshCase{"IndexPastTheVertices", mesh_doc(kCorners, "0,2,1, 0,9,2, 4,5,6"),
               "mesh triangle 1 uses vertex 9 but the mesh has 8 vertices"},
      // 1e39 reads as infinity in 32-bit floats.
      MeshCase{"CoordinateThatIsNotFinite", mesh_doc("[0,0,0, 10,0,0, 10,1e39,0, 0,10,0]", "0,2,1"),
               "mesh vertex 2 has a coordinate that is not a finite number"},
      MeshCase{"CoordinatePastTheModelsReach", mesh_doc("[0,0,0, 10,0,0, 10,1e13,0, 0,10,0]", "0,2,1"),
               "mesh vertex 2 lies more than 1e12 mm from the origin"},
      MeshCase{"OpenMesh", mesh_doc(kCorners, kSides), "mesh is not closed - repair holes first"},
      MeshCase{"NoTriangles", mesh_doc(kCorners, ""), "mesh is not closed - repair holes first"},
      MeshCase{"MeshNotInTheDocument", mesh_doc(kCorners, kSides + kLastSide, "m2"), "mesh body not found"},
      // Beside the meshes that made wrong solids (listed below): their other forms.
      MeshCase{"EveryTriangleListedTwiceEachWayRound", doc_of(cube_mesh(0, 0, 0).again(true)), "", 1000,
               "left out 12 triangles listed twice"},
      MeshCase{"TwoCubesOfTheirOwnVerticesSharingAnEdge", doc_of(cubes_touching(false, false)),
               "the mesh has 1 edge shared by three or more triangles, where 2 of its parts touch (of 12 and 12 "
               "triangles) - move them apart or remove one"},
      // with a hole beside, Repair still splits the edge where it runs into the hole
      MeshCase{"TwoCubesSharingAnEdgeOneOfThemOpen", doc_of(without_last_triangle(cubes_touching(false, true))),
               "the mesh has 1 edge shared by three or more triangles - use Repair, and move touching parts apart"},
      // Cubes that touch at a corner are still two pieces, each closed on its own.
      MeshCase{"TwoCubesSharingACorner", doc_of(cube_mesh(0, 0, 0).add(cube_mesh(10, 10, 10))), "", 1000,
               "converted the first of 2 separate pieces"},
      MeshCase{"FlatTetrahedronTilted", mesh_doc("[0,0,0, 10,0,10, 0,10,0, 3,3,3]", "0,2,1, 0,1,3, 1,2,3, 0,3,2"),
               "mesh has no volume"}};
  // Mended faults: each of these made an invalid "solid" or one of the wrong volume, reported as done.
  for (const testing::WrongSolidMesh& m : testing::wrong_solid_meshes())
    out.push_back(MeshCase{m.name, doc_of(m.mesh), m.error, m.volume, m.warning});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, MeshSolid, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
