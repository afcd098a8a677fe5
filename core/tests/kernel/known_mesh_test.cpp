// A Mesh to Solid body's display mesh and measures, taken from its triangles, against what meshing and
// integrating its faces gives for the same shape; and a body made from it is measured from its faces again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/occt_stitch.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "mesh_docs.h"
#include "occt/shape_handle.h"
#include "stl_file.h"

namespace korvel::testing {
namespace {

struct MeshCase {
  const char* label;
  IndexedMesh (*make)();
};

IndexedMesh from_test_mesh(const TestMesh& t) {
  IndexedMesh m;
  for (double v : t.p) m.positions.push_back(static_cast<float>(v));
  for (int i : t.i) m.indices.push_back(static_cast<std::uint32_t>(i));
  return m;
}

// The cube listed only inwards: every triangle of the outward cube turned round.
IndexedMesh inward_cube() {
  IndexedMesh m = from_test_mesh(cube_mesh(0, 0, 0));
  for (std::size_t t = 0; t < m.indices.size(); t += 3) std::swap(m.indices[t + 1], m.indices[t + 2]);
  return m;
}

IndexedMesh sample(const char* name) { return read_stl(std::string(kSampleStlDir) + name); }

// Cubes wound both ways (the solid is turned outwards), a sphere far from the origin, and OpenCASCADE's samples.
const MeshCase kMeshes[] = {
    {"cube", [] { return from_test_mesh(cube_mesh(-3, 2, 5, 7)); }},
    {"inward_cube", inward_cube},
    {"far_sphere",
     [] {
       TestMesh s = sphere_mesh(12);
       for (std::size_t k = 0; k < s.p.size(); k += 3) s.p[k] += 5000;
       return from_test_mesh(s);
     }},
    {"sh1", [] { return sample("sh1.stl"); }},
    {"TR12J_OCC", [] { return sample("TR12J_OCC.stl"); }},
};

std::vector<std::uint8_t> blob_of(int handle, double linear) {
  std::uint8_t* buffer = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(occt_tessellate(handle, linear, 0.35, &buffer, &size), 1) << occt_last_error();
  std::vector<std::uint8_t> out(buffer, buffer + size);
  occt_free(buffer);
  return out;
}

// The same shape under a second handle that knows nothing of how it was made: today's meshing and integrating.
ShapeHandle plain_copy(const ShapeHandle& h) {
  TopoDS_Shape s;
  EXPECT_TRUE(kernel::registry_get(h.raw(), s));
  return ShapeHandle(static_cast<std::uint32_t>(kernel::registry_put(s)));
}

using Point = std::array<float, 3>;

// A face's corners in any order, each with its normal.
std::vector<std::pair<Point, Point>> face_nodes(const Blob& b, std::uint32_t face) {
  std::vector<std::pair<Point, Point>> nodes;
  std::vector<std::uint32_t> seen;
  for (std::size_t t = 0; t < b.tri_face.size(); ++t) {
    if (b.tri_face[t] != face) continue;
    for (int k = 0; k < 3; ++k) seen.push_back(b.indices[3 * t + k]);
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  for (std::uint32_t v : seen)
    nodes.push_back({{b.positions[3 * v], b.positions[3 * v + 1], b.positions[3 * v + 2]},
                     {b.normals[3 * v], b.normals[3 * v + 1], b.normals[3 * v + 2]}});
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

class KnownMeshTest : public KernelTestP<MeshCase> {};

TEST_P(KnownMeshTest, MeasuresAndDisplayMeshAgreeWithMeshingTheFaces) {
  const IndexedMesh m = GetParam().make();
  if (m.indices.empty()) GTEST_SKIP() << "install Debian's occt-misc for OpenCASCADE's sample meshes";
  ShapeHandle known(
      static_cast<std::uint32_t>(occt_mesh_to_solid(static_cast<int>(m.positions.size() / 3), m.positions.data(),
                                                    static_cast<int>(m.indices.size() / 3), m.indices.data())));
  ASSERT_NE(known.raw(), 0u) << occt_last_error();
  ASSERT_NE(kernel::registry_known(known.raw()), nullptr) << "the body made from triangles keeps them";
  ShapeHandle plain = plain_copy(known);

  double got[5], want[5], got_box[6], want_box[6];
  ASSERT_EQ(occt_mass_properties(known.raw(), got), 1);
  ASSERT_EQ(occt_mass_properties(plain.raw(), want), 1);
  ASSERT_EQ(occt_bounding_box(known.raw(), got_box), 1);
  ASSERT_EQ(occt_bounding_box(plain.raw(), want_box), 1);
  const double size = std::hypot(want_box[3] - want_box[0], want_box[4] - want_box[1], want_box[5] - want_box[2]);
  EXPECT_GT(got[0], 0);
  EXPECT_NEAR(got[0], want[0], 1e-7 * want[0]) << "volume";
  EXPECT_NEAR(got[1], want[1], 1e-7 * want[1]) << "area";
  for (int k = 2; k < 5; ++k) EXPECT_NEAR(got[k], want[k], 1e-9 * size + 1e-9 * std::abs(want[k])) << "centre " << k;
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got_box[k], want_box[k], 1e-9 * size) << "box " << k;

  {
    const double linear = 0.002;
    const Blob a = read_blob(blob_of(known.raw(), linear)), b = read_blob(blob_of(plain.raw(), linear));
    ASSERT_EQ(a.faces.size(), b.faces.size());
    ASSERT_EQ(a.tri_face.size(), b.tri_face.size());
    ASSERT_EQ(a.positions.size(), b.positions.size());
    ASSERT_EQ(a.edges.size(), b.edges.size());
    EXPECT_NEAR(enclosed_volume(a), enclosed_volume(b), 1e-5 * want[0]) << "every triangle faces out";
    for (std::uint32_t f = 0; f < a.faces.size(); ++f) {
      const BlobFace &x = a.faces[f], &y = b.faces[f];
      ASSERT_EQ(x.type, y.type) << "face " << f;
      for (int k = 0; k < 3; ++k) {
        ASSERT_NEAR(x.centre[k], y.centre[k], 1e-6 * size) << "face " << f;
        ASSERT_NEAR(x.dir[k], y.dir[k], 1e-6) << "face " << f;
      }
      const auto nx = face_nodes(a, f), ny = face_nodes(b, f);
      ASSERT_EQ(nx.size(), ny.size()) << "face " << f;
      for (std::size_t n = 0; n < nx.size(); ++n) {
        ASSERT_EQ(nx[n].first, ny[n].first) << "face " << f;
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(nx[n].second[k], ny[n].second[k], 1e-6) << "face " << f;
      }
    }
    // The sampled line's end is its start plus its length along its direction: the corner to within rounding.
    for (std::size_t e = 0; e < a.edges.size(); ++e) {
      ASSERT_EQ(a.edges[e].size(), b.edges[e].size()) << "edge " << e;
      for (std::size_t k = 0; k < a.edges[e].size(); ++k) ASSERT_NEAR(a.edges[e][k], b.edges[e][k], 1e-6 * size);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, KnownMeshTest, ::testing::ValuesIn(kMeshes), by_label);

// What is known belongs to the shape made from the triangles: a copy of that handle keeps it, a moved body is
// measured from its own faces.
TEST_F(KernelTest, AMovedMeshSolidIsMeasuredFromItsOwnFaces) {
  const IndexedMesh m = from_test_mesh(cube_mesh(0, 0, 0));
  ShapeHandle made(static_cast<std::uint32_t>(occt_mesh_to_solid(8, m.positions.data(), 12, m.indices.data())));
  ASSERT_NE(made.raw(), 0u) << occt_last_error();
  ShapeHandle copy(static_cast<std::uint32_t>(occt_copy_handle(made.raw())));
  EXPECT_NE(kernel::registry_known(copy.raw()), nullptr);
  const double shift[12] = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
  ShapeHandle moved(static_cast<std::uint32_t>(occt_transform(made.raw(), shift)));
  ASSERT_NE(moved.raw(), 0u) << occt_last_error();
  EXPECT_EQ(kernel::registry_known(moved.raw()), nullptr);
  double props[5], box[6];
  ASSERT_EQ(occt_mass_properties(moved.raw(), props), 1);
  ASSERT_EQ(occt_bounding_box(moved.raw(), box), 1);
  EXPECT_NEAR(props[0], 1000, 1e-9);
  EXPECT_NEAR(props[2], 105, 1e-9);
  EXPECT_NEAR(box[0], 100, 1e-9);
  const Blob b = read_blob(blob_of(moved.raw(), 0.01));
  for (std::size_t k = 0; k < b.positions.size(); k += 3) ASSERT_GE(b.positions[k], 100.0f);
}

}  // namespace
}  // namespace korvel::testing
