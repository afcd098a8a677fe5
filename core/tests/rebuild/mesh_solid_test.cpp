// Triangle meshes sent with the document made into solids, and meshes refused before any modelling.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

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

// A mesh made in the test: x, y, z per vertex and three indices per triangle.
struct Mesh {
  std::vector<double> p;
  std::vector<int> i;
  Mesh& add(const Mesh& m) {
    const int base = static_cast<int>(p.size() / 3);
    p.insert(p.end(), m.p.begin(), m.p.end());
    for (int v : m.i) i.push_back(v + base);
    return *this;
  }
  // The triangles listed once more, on the same vertices: the same way round, or the other way.
  Mesh& again(bool reversed) {
    const std::size_t n = i.size();
    for (std::size_t t = 0; t < n; t += 3) {
      const int a = i[t], b = i[t + 1], c = i[t + 2];
      i.insert(i.end(), {a, reversed ? c : b, reversed ? b : c});
    }
    return *this;
  }
  std::string doc() const {
    std::string ps, is;
    for (double v : p) ps += (ps.empty() ? "" : ",") + shortest(v);
    for (int v : i) is += (is.empty() ? "" : ",") + std::to_string(v);
    return mesh_doc("[" + ps + "]", is);
  }
  static std::string shortest(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
  }
};

// A cube of side `s` at (x, y, z), 8 corners, two outward triangles per side.
Mesh cube_at(double x, double y, double z, double s = 10) {
  Mesh m;
  for (int k = 0; k < 8; ++k) {
    const int c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    m.p.insert(m.p.end(), {x + s * c[k][0], y + s * c[k][1], z + s * c[k][2]});
  }
  m.i = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  return m;
}

// Two cubes side by side along x, sharing the face x = 10 (each with its own triangles there) or, lifted by 10
// in y as well, the edge x = 10, y = 10. On shared vertices, or each cube on vertices of its own.
Mesh cubes_touching(bool along_a_face, bool shared_vertices) {
  Mesh m = cube_at(0, 0, 0);
  m.add(cube_at(10, along_a_face ? 0 : 10, 0));
  if (!shared_vertices) return m;
  // the second cube's corners that lie on the first cube's become those
  std::vector<int> same(16);
  for (int v = 0; v < 16; ++v) {
    same[v] = v;
    for (int w = 0; w < 8 && v >= 8; ++w)
      if (m.p[3 * v] == m.p[3 * w] && m.p[3 * v + 1] == m.p[3 * w + 1] && m.p[3 * v + 2] == m.p[3 * w + 2]) same[v] = w;
  }
  for (int& v : m.i) v = same[v];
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

INSTANTIATE_TEST_SUITE_P(
    Table, MeshSolid,
    ::testing::Values(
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
        // Mended faults: each of these made an invalid "solid" or one of the wrong volume, reported as done.
        MeshCase{"EveryTriangleListedTwice", cube_at(0, 0, 0).again(false).doc(), "", 1000,
                 "left out 12 triangles listed twice"},
        MeshCase{"EveryTriangleListedTwiceEachWayRound", cube_at(0, 0, 0).again(true).doc(), "", 1000,
                 "left out 12 triangles listed twice"},
        MeshCase{"TwoCubesSharingAFace", cubes_touching(true, true).doc(),
                 "the mesh has 2 triangles that two parts share, listed once for each - move the parts apart"},
        MeshCase{"TwoCubesOfTheirOwnVerticesSharingAFace", cubes_touching(true, false).doc(),
                 "the mesh has 2 triangles that two parts share, listed once for each - move the parts apart"},
        MeshCase{"TwoCubesSharingAnEdge", cubes_touching(false, true).doc(),
                 "the mesh has 1 edge shared by three or more triangles - use Repair, and move touching parts apart"},
        MeshCase{"TwoCubesOfTheirOwnVerticesSharingAnEdge", cubes_touching(false, false).doc(),
                 "the mesh has 1 edge shared by three or more triangles - use Repair, and move touching parts apart"},
        // Cubes that touch at a corner are still two pieces, each closed on its own.
        MeshCase{"TwoCubesSharingACorner", Mesh(cube_at(0, 0, 0)).add(cube_at(10, 10, 10)).doc(), "", 1000,
                 "converted the first of 2 separate pieces"},
        // Four points in one plane: every edge has its two triangles, and they enclose nothing.
        MeshCase{"FlatTetrahedron", mesh_doc("[0,0,0, 10,0,0, 0,10,0, 3,3,0]", "0,2,1, 0,1,3, 1,2,3, 0,3,2"),
                 "mesh has no volume"},
        MeshCase{"FlatTetrahedronTilted", mesh_doc("[0,0,0, 10,0,10, 0,10,0, 3,3,3]", "0,2,1, 0,1,3, 1,2,3, 0,3,2"),
                 "mesh has no volume"}),
    [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
