// An STL file (binary or ASCII) read as an indexed mesh, for the tests and benchmarks that bring
// OpenCASCADE's sample meshes (Debian's occt-misc) to Mesh to Solid.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace korvel::testing {

struct IndexedMesh {
  std::vector<float> positions;        // x, y, z per vertex
  std::vector<std::uint32_t> indices;  // three vertices per triangle
};

// Repeated corners are shared, as the mesh environment reads a file; a file that is missing gives no triangles.
inline IndexedMesh read_stl(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> soup;
  std::uint32_t count = 0;
  if (bytes.size() >= 84) std::memcpy(&count, bytes.data() + 80, 4);
  if (bytes.size() == 84 + 50 * std::size_t{count}) {
    for (std::uint32_t t = 0; t < count; ++t) {
      float v[9];
      std::memcpy(v, bytes.data() + 84 + 50 * std::size_t{t} + 12, sizeof v);
      soup.insert(soup.end(), v, v + 9);
    }
  } else {
    std::istringstream text(bytes);
    std::string word;
    while (text >> word) {
      if (word != "vertex") continue;
      float x, y, z;
      text >> x >> y >> z;
      soup.insert(soup.end(), {x, y, z});
    }
  }
  IndexedMesh m;
  std::map<std::array<float, 3>, std::uint32_t> seen;
  for (std::size_t i = 0; i + 2 < soup.size(); i += 3) {
    const std::array<float, 3> p{soup[i], soup[i + 1], soup[i + 2]};
    auto [it, added] = seen.try_emplace(p, static_cast<std::uint32_t>(m.positions.size() / 3));
    if (added) m.positions.insert(m.positions.end(), p.begin(), p.end());
    m.indices.push_back(it->second);
  }
  return m;
}

inline const char* const kSampleStlDir = "/usr/share/opencascade/data/stl/";

}  // namespace korvel::testing
