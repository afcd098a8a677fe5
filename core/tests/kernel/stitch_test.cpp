// Sewing loose faces into solids, and triangle meshes into solids, with the meshes' input checks.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <TopExp_Explorer.hxx>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/base/tolerances.h"
#include "kernel/occt_stitch.h"
#include "kernel/stitch/mesh_shell.h"
#include "kernel_test.h"
#include "occt/stitch.h"
#include "occt_shapes.h"
#include "stl_file.h"

namespace korvel {
namespace {

using testing::KernelTest;
using testing::own;
using testing::volume_of;

// The six faces of a 10 mm box, each as a body of its own.
std::vector<ShapeHandle> box_faces(gp_Pnt corner = gp_Pnt(0, 0, 0)) {
  std::vector<ShapeHandle> faces;
  for (TopExp_Explorer ex(BRepPrimAPI_MakeBox(corner, 10, 10, 10).Shape(), TopAbs_FACE); ex.More(); ex.Next()) {
    faces.push_back(own(ex.Current()));
  }
  return faces;
}

BodyRefs refs_of(const std::vector<ShapeHandle>& v) { return BodyRefs(v.begin(), v.end()); }

TEST_F(KernelTest, SixFacesOfABoxStitchIntoOnePositiveSolid) {
  auto faces = box_faces();
  ASSERT_EQ(faces.size(), 6u);
  auto r = stitch_faces(refs_of(faces), 0.01);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::shape_of(*r).ShapeType(), TopAbs_SOLID) << "one piece is returned itself, not in a compound";
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(volume_of(*r), 1000.0, 1e-6);
}

// Faces that all look inwards sew into a shell whose solid would have a negative volume.
TEST_F(KernelTest, InwardFacesStitchIntoASolidOfPositiveVolume) {
  std::vector<ShapeHandle> faces;
  for (TopExp_Explorer ex(BRepPrimAPI_MakeBox(10, 10, 10).Shape(), TopAbs_FACE); ex.More(); ex.Next()) {
    faces.push_back(own(ex.Current().Reversed()));
  }
  auto r = stitch_faces(refs_of(faces), 0.01);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(volume_of(*r), 1000.0, 1e-6);
}

TEST_F(KernelTest, FacesFartherApartThanTheToleranceStayTwoPieces) {
  auto a = box_faces();
  auto b = box_faces(gp_Pnt(30, 0, 0));
  BodyRefs two{a[0], b[0]};
  auto r = stitch_faces(two, 0.01);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::shape_of(*r).ShapeType(), TopAbs_COMPOUND);
  EXPECT_EQ(testing::member_count(*r), 2);
  EXPECT_EQ(occt_count_solids(r->raw()), 0);
}

TEST_F(KernelTest, OpenShellIsReturnedAsTheOnePiece) {
  auto faces = box_faces();
  faces.pop_back();
  auto r = stitch_faces(refs_of(faces), 0.01);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::shape_of(*r).ShapeType(), TopAbs_SHELL);
  EXPECT_EQ(occt_count_solids(r->raw()), 0);
}

// Nothing to sew must not look like a body: no input fails, and faceless input gives an empty compound.
TEST_F(KernelTest, StitchOfNothingIsNoBody) {
  auto none = stitch_faces({}, 0.01);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "stitch failed");

  ShapeHandle edge = own(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(5, 0, 0)).Shape());
  auto r = stitch_faces({edge}, 0.01);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(testing::shape_of(*r).ShapeType(), TopAbs_COMPOUND);
  EXPECT_EQ(testing::member_count(*r), 0);
  EXPECT_EQ(occt_count_solids(r->raw()), 0);
}

// A cut by a tool that encloses the body leaves an empty compound; the solid count tells callers so.
TEST_F(KernelTest, CutThatRemovesEverythingCountsNoSolid) {
  ShapeHandle body = testing::box(10, 10, 10);
  ShapeHandle tool = testing::box(20, 20, 20, gp_Pnt(-5, -5, -5));
  ShapeHandle rest(static_cast<std::uint32_t>(occt_boolean(body.raw(), tool.raw(), 1)));
  ASSERT_TRUE(rest) << error_text();
  EXPECT_EQ(occt_count_solids(rest.raw()), 0);
  EXPECT_EQ(testing::member_count(rest), 0);
}

TEST_F(KernelTest, StitchWithUnknownHandleCreatesNothing) {
  auto faces = box_faces();
  const int before = occt_registry_count();
  const int ids[2] = {faces[0].raw(), 0x7fffff00};
  EXPECT_EQ(occt_stitch(2, ids, 0.01), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
  EXPECT_EQ(occt_registry_count(), before);
}

// A 10 mm cube: 8 corners, 2 triangles per side, wound outwards.
struct Mesh {
  std::vector<float> positions{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10};
  std::vector<std::uint32_t> indices{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                     1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
};

TEST_F(KernelTest, ClosedCubeMeshBecomesOneSolid) {
  Mesh m;
  auto r = mesh_to_solid(m.positions, m.indices);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(volume_of(*r), 1000.0, 1e-3);
}

// Triangles wound the other way round still describe the same cube, not its inside-out.
TEST_F(KernelTest, InwardWoundCubeMeshGivesAPositiveSolid) {
  Mesh m;
  for (std::size_t t = 0; t < m.indices.size(); t += 3) std::swap(m.indices[t + 1], m.indices[t + 2]);
  auto r = mesh_to_solid(m.positions, m.indices);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(volume_of(*r), 1000.0, 1e-3);
}

TEST_F(KernelTest, DegenerateTriangleIsSkippedAndTheRestStillCloses) {
  Mesh m;
  m.indices.insert(m.indices.end(), {0, 0, 6});
  m.positions.push_back(99);  // an incomplete trailing vertex is ignored
  auto r = mesh_to_solid(m.positions, m.indices);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NEAR(volume_of(*r), 1000.0, 1e-3);
}

struct BadMeshCase {
  const char* label;
  std::vector<float> positions;
  std::vector<std::uint32_t> indices;
  const char* text;
};

class BadMesh : public testing::KernelTestP<BadMeshCase> {};

TEST_P(BadMesh, IsRefusedWithTextAndNoCrash) {
  const BadMeshCase& c = GetParam();
  auto r = mesh_to_solid(c.positions, c.indices);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), c.text);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Meshes, BadMesh,
    ::testing::Values(
        BadMeshCase{"index_past_the_end",
                    Mesh().positions,
                    {0, 1, 2, 3, 4, 8},
                    "mesh triangle 1 uses vertex 8 but the mesh has 8 vertices"},
        BadMeshCase{"index_huge",
                    {0, 0, 0, 1, 0, 0, 0, 1, 0},
                    {0, 1, 4000000000u},
                    "mesh triangle 0 uses vertex 4000000000 but the mesh has 3 vertices"},
        BadMeshCase{"not_a_number",
                    {0, 0, 0, 1, kNaN, 0, 0, 1, 0},
                    {0, 1, 2},
                    "mesh vertex 1 has a coordinate that is not a finite number"},
        BadMeshCase{"infinite",
                    {0, 0, 0, 1, 0, 0, 0, 1, kInf},
                    {0, 1, 2},
                    "mesh vertex 2 has a coordinate that is not a finite number"},
        BadMeshCase{"empty", {}, {}, "mesh is not closed - repair holes first"},
        BadMeshCase{"one_triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, "mesh is not closed - repair holes first"}),
    testing::by_label);

// A solid can be made of an open shell too; the holed cube must still be refused.
TEST_F(KernelTest, OpenMeshIsNotPassedOffAsASolid) {
  Mesh m;
  m.indices.resize(m.indices.size() - 3);
  auto r = mesh_to_solid(m.positions, m.indices);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "mesh is not closed - repair holes first");
}

TEST_F(KernelTest, MeshEntryRefusesNegativeCountsAndMissingArrays) {
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::uint32_t t[3] = {0, 1, 2};
  EXPECT_EQ(occt_mesh_to_solid(-3, p, 1, t), 0);
  EXPECT_EQ(error_text(), "mesh has a negative vertex or triangle count");
  EXPECT_EQ(occt_mesh_to_solid(3, nullptr, 1, t), 0);
  EXPECT_EQ(error_text(), "mesh arrays are missing");
  EXPECT_EQ(occt_mesh_to_solid(3, p, 1, nullptr), 0);
  EXPECT_EQ(error_text(), "mesh arrays are missing");
}

TEST_F(KernelTest, MeshWithTwoSeparateCubesGivesTheFirstOnly) {
  Mesh a;
  std::vector<float> pos = a.positions;
  std::vector<std::uint32_t> idx = a.indices;
  for (std::size_t i = 0; i < a.positions.size(); i += 3)
    pos.insert(pos.end(), {a.positions[i] + 50, a.positions[i + 1], a.positions[i + 2]});
  for (std::uint32_t i : a.indices) idx.push_back(i + 8);
  auto r = mesh_to_solid(pos, idx);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_NEAR(volume_of(*r), 1000.0, 1e-3);
}

// The cube as a triangle soup: every triangle with corners of its own, moved by up to `jitter` per axis.
Mesh soup_of(const Mesh& m, float jitter) {
  Mesh out;
  out.positions.clear();
  out.indices.clear();
  for (std::size_t k = 0; k < m.indices.size(); ++k) {
    const float wobble = (k % 3 == 0 ? 1 : k % 3 == 1 ? -1 : 0.5f) * jitter;
    for (int a = 0; a < 3; ++a) out.positions.push_back(m.positions[3 * m.indices[k] + a] + wobble);
    out.indices.push_back(static_cast<std::uint32_t>(k));
  }
  return out;
}

// One side of the cube (x = 10) split at the midpoint of its edge to the top, which the top does not share:
// the edge is used by three triangles on one side and one on the other, so only sewing can close it.
Mesh with_t_junction() {
  Mesh m;
  m.positions.insert(m.positions.end(), {10, 5, 10});  // vertex 8, on the edge 6-5 of the top
  m.indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 2, 3,
               7, 2, 7, 6, 3, 0, 4, 3, 4, 7, 1, 2, 6, 1, 6, 8, 1, 8, 5};
  return m;
}

struct MeshShapeCase {
  const char* label;
  Mesh mesh;
  int faces;   // one planar face per triangle
  int pieces;  // what the mesh holds apart
};

class MeshShape : public testing::KernelTestP<MeshShapeCase> {};

// Whichever road the mesh takes (its own topology, or sewing where that is not clean), the result is one
// valid solid of the cube's volume with a planar face per triangle.
TEST_P(MeshShape, GivesTheCubeWithAFacePerTriangle) {
  const MeshShapeCase& c = GetParam();
  MeshSolidReport report{-1, -1};
  auto r = mesh_to_solid(c.mesh.positions, c.mesh.indices, &report);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(occt_count_solids(r->raw()), 1);
  EXPECT_EQ(occt_check_valid(r->raw()), 1);
  EXPECT_NEAR(volume_of(*r), 1000.0, 1e-3);
  int faces = 0;
  for (TopExp_Explorer ex(testing::shape_of(*r), TopAbs_FACE); ex.More(); ex.Next()) ++faces;
  EXPECT_EQ(faces, c.faces);
  EXPECT_EQ(report.pieces, c.pieces);
}

Mesh inward() {
  Mesh m;
  for (std::size_t t = 0; t < m.indices.size(); t += 3) std::swap(m.indices[t + 1], m.indices[t + 2]);
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, MeshShape,
    ::testing::Values(MeshShapeCase{"indexed", Mesh(), 12, 1}, MeshShapeCase{"inward", inward(), 12, 1},
                      // Corners up to 6e-5 mm apart are one vertex, as sewing within 1e-4 makes them.
                      MeshShapeCase{"soup_within_the_gap", soup_of(Mesh(), 2e-5f), 12, 1},
                      MeshShapeCase{"t_junction", with_t_junction(), 13, 1}),
    testing::by_label);

// Which road a mesh takes: the cube's own topology is clean; the t-junction's is not, so the cube with it is
// made by sewing (and so is the like mesh of the face-name and followed-pick tests of a sewn mesh).
TEST_F(KernelTest, OnlySewingClosesATJunction) {
  const auto clean = [](const Mesh& m) {
    const kernel::MeshCorners welded = kernel::welded_corners(
        static_cast<int>(m.positions.size() / 3), m.positions.data(), static_cast<int>(m.indices.size() / 3),
        m.indices.data(), tolerance::kDegenerateLength, tolerance::kMeshSewing);
    return kernel::mesh_topology(welded).clean;
  };
  EXPECT_TRUE(clean(Mesh()));
  EXPECT_FALSE(clean(with_t_junction()));
}

// The cube with a second cube 50 mm along x, this one without its last triangle.
Mesh beside_a_holed_cube() {
  Mesh m;
  const Mesh a;
  for (std::size_t i = 0; i < a.positions.size(); i += 3)
    m.positions.insert(m.positions.end(), {a.positions[i] + 50, a.positions[i + 1], a.positions[i + 2]});
  for (std::size_t k = 0; k + 3 < a.indices.size(); ++k) m.indices.push_back(a.indices[k] + 8);
  return m;
}

struct OpenCase {
  const char* label;
  Mesh mesh;
  bool open;  // refused before any sewing
};

Mesh without_first_triangle(Mesh m) {
  m.indices.erase(m.indices.begin(), m.indices.begin() + 3);
  return m;
}

class OpenBeyondSewing : public testing::KernelTestP<OpenCase> {};

// An open mesh is refused before any sewing when no piece of it can close: sewing a large one took most of a
// minute to say the same. A mesh that sewing may still close goes on to sewing: a corner on another triangle's
// side, open edges that lie beside each other within ten times the sewing's gap (here two to four times it,
// which sewing then leaves open), a closed piece beside an open one (the closed one is made).
TEST_P(OpenBeyondSewing, IsToldFromTheMeshAlone) {
  const Mesh& m = GetParam().mesh;
  const kernel::MeshCorners welded = kernel::welded_corners(
      static_cast<int>(m.positions.size() / 3), m.positions.data(), static_cast<int>(m.indices.size() / 3),
      m.indices.data(), tolerance::kDegenerateLength, tolerance::kMeshSewing);
  const kernel::MeshTopology topology = kernel::mesh_topology(welded);
  EXPECT_EQ(kernel::open_beyond_sewing(welded, topology, 10 * tolerance::kMeshSewing), GetParam().open);
  auto r = mesh_to_solid(m.positions, m.indices);
  if (GetParam().open) {
    EXPECT_EQ(r.error(), "mesh is not closed - repair holes first");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, OpenBeyondSewing,
    ::testing::Values(OpenCase{"closed", Mesh(), false}, OpenCase{"holed", without_first_triangle(Mesh()), true},
                      OpenCase{"t_junction", with_t_junction(), false},
                      OpenCase{"t_junction_and_a_hole", without_first_triangle(with_t_junction()), true},
                      OpenCase{"soup_just_beyond_the_gap", soup_of(Mesh(), 2e-4f), false},
                      OpenCase{"holed_beside_a_closed_piece", beside_a_holed_cube(), false}),
    testing::by_label);

// OpenCASCADE's sample bearing (Debian's occt-misc) has 131 open facets: refused from the mesh alone.
TEST_F(KernelTest, TheOpenSampleBearingIsRefusedBeforeAnySewing) {
  const testing::IndexedMesh m = testing::read_stl(std::string(testing::kSampleStlDir) + "bearing.stl");
  if (m.indices.empty()) GTEST_SKIP() << "install Debian's occt-misc for OpenCASCADE's sample meshes";
  const kernel::MeshCorners welded = kernel::welded_corners(
      static_cast<int>(m.positions.size() / 3), m.positions.data(), static_cast<int>(m.indices.size() / 3),
      m.indices.data(), tolerance::kDegenerateLength, tolerance::kMeshSewing);
  const kernel::MeshTopology topology = kernel::mesh_topology(welded);
  ASSERT_FALSE(topology.clean);
  ASSERT_EQ(topology.crowded, 0u);
  EXPECT_TRUE(kernel::open_beyond_sewing(welded, topology, 10 * tolerance::kMeshSewing));
  auto r = mesh_to_solid(m.positions, m.indices);
  EXPECT_EQ(r.error(), "mesh is not closed - repair holes first");
}

TEST_F(KernelTest, MeshPiecesAreCountedThoughOnlyTheFirstIsMade) {
  Mesh a;
  std::vector<float> pos = a.positions;
  std::vector<std::uint32_t> idx;
  // Three cubes side by side; the mesh lists the middle one first.
  for (int k = 0; k < 3; ++k)
    for (std::size_t i = 0; i < a.positions.size(); i += 3)
      if (k > 0) pos.insert(pos.end(), {a.positions[i] + 30.0f * k, a.positions[i + 1], a.positions[i + 2]});
  for (int k : {1, 0, 2})
    for (std::uint32_t i : a.indices) idx.push_back(i + 8 * k);
  MeshSolidReport report;
  auto r = mesh_to_solid(pos, idx, &report);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(report.pieces, 3);
  EXPECT_NEAR(volume_of(*r), 1000.0, 1e-3);
  EXPECT_NEAR(testing::bbox_of(*r)[0], 30.0, 1e-6) << "the first piece is the one the mesh lists first";
}

}  // namespace
}  // namespace korvel
