// The display mesh of one body as the "KRM1" blob carries it, and its writer: shared by the tessellation
// of a shape and by bodies whose mesh is known from how they were made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel::kernel {

struct FaceRecord {
  std::uint32_t type = 2;  // 0 plane, 1 cylinder, 2 other
  std::array<float, 3> centre{0, 0, 0};
  std::array<float, 3> dir{0, 0, 1};
  float radius = 0;
  std::array<float, 3> axis_point{0, 0, 0};
};

struct DisplayMesh {
  std::vector<float> positions, normals;
  std::vector<std::uint32_t> indices, tri_face;
  std::vector<FaceRecord> faces;
  std::vector<std::vector<float>> edges;
  std::vector<int> first_vertex;  // per face; -1 without a triangulation
};

// The blob in a buffer allocated with malloc, of exactly its length.
void write_display_blob(const DisplayMesh& mesh, std::uint8_t** out, std::size_t* out_len);

}  // namespace korvel::kernel
