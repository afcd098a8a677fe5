// A bounded reader of the display mesh blob, so tests can look at what the tessellation wrote.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace korvel::testing {

struct BlobFace {
  std::uint32_t type;
  std::array<float, 3> centre, dir;
  float radius;
  std::array<float, 3> axis_point;
};

struct Blob {
  std::uint32_t magic = 0;
  std::vector<float> positions, normals;
  std::vector<std::uint32_t> indices, tri_face;
  std::vector<BlobFace> faces;
  std::vector<std::vector<float>> edges;
  std::size_t bytes_read = 0;
};

inline Blob read_blob(const std::vector<std::uint8_t>& b) {
  std::size_t at = 0;
  auto take = [&](void* out, std::size_t n) {
    if (n == 0) return;
    if (b.size() - at < n) throw std::runtime_error("blob shorter than its counts");
    std::memcpy(out, b.data() + at, n);
    at += n;
  };
  auto u32 = [&] {
    std::uint32_t v;
    take(&v, 4);
    return v;
  };
  auto floats = [&](std::size_t n) {
    std::vector<float> v(n);
    take(v.data(), 4 * n);
    return v;
  };
  Blob blob;
  blob.magic = u32();
  std::uint32_t nv = u32();
  blob.positions = floats(3 * nv);
  blob.normals = floats(3 * nv);
  std::uint32_t nt = u32();
  blob.indices.resize(3 * nt);
  take(blob.indices.data(), 12 * nt);
  blob.tri_face.resize(nt);
  take(blob.tri_face.data(), 4 * nt);
  std::uint32_t nf = u32();
  for (std::uint32_t i = 0; i < nf; ++i) {
    BlobFace f;
    f.type = u32();
    take(f.centre.data(), 12);
    take(f.dir.data(), 12);
    take(&f.radius, 4);
    take(f.axis_point.data(), 12);
    blob.faces.push_back(f);
  }
  std::uint32_t ne = u32();
  for (std::uint32_t i = 0; i < ne; ++i) blob.edges.push_back(floats(3 * u32()));
  blob.bytes_read = at;
  return blob;
}

// The volume enclosed by the triangles: positive only when every triangle runs counter-clockwise
// seen from outside; short of the body's volume where faces were left unmeshed.
inline double enclosed_volume(const Blob& b) {
  double v = 0;
  for (std::size_t t = 0; t < b.tri_face.size(); ++t) {
    double p[3][3];
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) p[k][j] = b.positions[3 * b.indices[3 * t + k] + j];
    v += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
          p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
         6;
  }
  return v;
}

}  // namespace korvel::testing
