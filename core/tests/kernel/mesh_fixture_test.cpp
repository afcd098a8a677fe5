// The mesh blob shared with the front end's tests: a moved block with a round hole, written by the
// core. KORVEL_WRITE_FIXTURES=1 rewrites fixtures/mesh/; otherwise the committed blob is checked.
#include <gtest/gtest.h>

#include <TopLoc_Location.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "kernel/naming/registry.h"
#include "kernel_test.h"
#include "mesh_blob.h"
#include "test_shapes.h"

namespace korvel::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kBlobPath = fs::path(KORVEL_FIXTURES_DIR) / "mesh" / "moved_block_with_hole.krm";
const fs::path kSummaryPath = fs::path(KORVEL_FIXTURES_DIR) / "mesh" / "moved_block_with_hole.json";

// A 20 x 20 x 10 block with a through hole of radius 3 at its middle, turned a quarter about z and
// moved to x = 100 by a location, so the face location must be applied exactly once.
std::vector<std::uint8_t> fixture_blob() {
  ShapeHandle block = box(0, 0, 0, 20, 20, 10);
  ShapeHandle drill = take(make_cylinder({10, 10, -1}, {0, 0, 1}, 3, 12));
  ShapeHandle holed = take(boolean_shapes(block, drill, BooleanOp::cut));
  TopoDS_Shape s;
  EXPECT_TRUE(kernel::registry_get(holed.raw(), s));
  gp_Trsf turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), std::numbers::pi / 2);
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(100, 0, 0));
  turn.PreMultiply(shift);
  ShapeHandle moved = registered(s.Moved(TopLoc_Location(turn)));
  return take(tessellate_shape(moved, 1.0, 0.5));
}

std::string summary_json(const Blob& b, std::size_t bytes) {
  std::ostringstream o;
  o.precision(9);
  auto arr = [&](const std::array<float, 3>& a) { o << "[" << a[0] << ", " << a[1] << ", " << a[2] << "]"; };
  o << "{\n  \"bytes\": " << bytes << ",\n  \"nv\": " << b.positions.size() / 3 << ",\n  \"nt\": " << b.tri_face.size()
    << ",\n  \"firstPosition\": [" << b.positions[0] << ", " << b.positions[1] << ", " << b.positions[2]
    << "],\n  \"faces\": [\n";
  for (std::size_t i = 0; i < b.faces.size(); ++i) {
    const BlobFace& f = b.faces[i];
    o << "    {\"type\": " << f.type << ", \"center\": ";
    arr(f.centre);
    o << ", \"dir\": ";
    arr(f.dir);
    o << ", \"radius\": " << f.radius << ", \"axisPt\": ";
    arr(f.axis_point);
    o << "}" << (i + 1 < b.faces.size() ? "," : "") << "\n";
  }
  o << "  ],\n  \"edgePoints\": [";
  for (std::size_t i = 0; i < b.edges.size(); ++i) o << (i ? ", " : "") << b.edges[i].size() / 3;
  o << "]\n}\n";
  return o.str();
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(KernelTest, SharedMeshFixtureDescribesTheMovedBlock) {
  std::vector<std::uint8_t> fresh = fixture_blob();
  const char* write = std::getenv("KORVEL_WRITE_FIXTURES");
  if (write != nullptr && std::string(write) == "1") {
    fs::create_directories(kBlobPath.parent_path());
    std::ofstream(kBlobPath, std::ios::binary).write(reinterpret_cast<const char*>(fresh.data()), fresh.size());
    std::ofstream(kSummaryPath) << summary_json(read_blob(fresh), fresh.size());
  }
  std::vector<std::uint8_t> committed = read_file(kBlobPath);
  ASSERT_FALSE(committed.empty()) << "missing " << kBlobPath;
  for (const std::vector<std::uint8_t>* bytes : {&committed, &fresh}) {
    Blob b = read_blob(*bytes);
    EXPECT_EQ(b.bytes_read, bytes->size());
    // Turned a quarter about z: the block spans x 80..100 and y 0..20 after the move.
    int holes = 0;
    for (const BlobFace& f : b.faces) {
      if (f.type == 1) {
        ++holes;
        EXPECT_NEAR(f.radius, 3, 1e-5);
        EXPECT_NEAR(f.axis_point[0], 90, 1e-4);
        EXPECT_NEAR(f.axis_point[1], 10, 1e-4);
        EXPECT_NEAR(std::abs(f.dir[2]), 1, 1e-6);
      } else {
        EXPECT_EQ(f.type, 0u);
        EXPECT_GE(f.centre[0], 80 - 1e-4);
        EXPECT_LE(f.centre[0], 100 + 1e-4);
      }
    }
    EXPECT_GE(holes, 1);
  }
  EXPECT_EQ(read_blob(committed).faces.size(), read_blob(fresh).faces.size());
}

}  // namespace
}  // namespace korvel::testing
