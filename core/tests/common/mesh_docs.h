// Triangle meshes made in a test and the kernel documents that send them to Mesh to Solid: cubes that touch,
// triangles listed twice, and closed latitude-longitude spheres.
#pragma once

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace korvel::testing {

struct TestMesh {
  std::vector<double> p;  // x, y, z per vertex
  std::vector<int> i;     // three indices per triangle

  TestMesh& add(const TestMesh& m) {
    const int base = static_cast<int>(p.size() / 3);
    p.insert(p.end(), m.p.begin(), m.p.end());
    for (int v : m.i) i.push_back(v + base);
    return *this;
  }

  // Every triangle listed once more on the same vertices: the same way round, or the other way.
  TestMesh& again(bool reversed) {
    const std::size_t n = i.size();
    for (std::size_t t = 0; t < n; t += 3) {
      const int a = i[t], b = i[t + 1], c = i[t + 2];
      i.insert(i.end(), {a, reversed ? c : b, reversed ? b : c});
    }
    return *this;
  }

  // The volume the triangles enclose, Σ a · (b × c) / 6: what a solid made of them measures.
  double volume() const {
    double six = 0;
    for (std::size_t t = 0; t + 2 < i.size(); t += 3) {
      const double* a = &p[3 * i[t]];
      const double* b = &p[3 * i[t + 1]];
      const double* c = &p[3 * i[t + 2]];
      six +=
          a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return six / 6;
  }

  // {"id":…,"positions":[…],"indices":[…]}; the positions as 32-bit floats read them back exactly.
  std::string json(const std::string& id) const {
    std::ostringstream o;
    o.precision(9);
    o << R"({"id":")" << id << R"(","positions":[)";
    for (std::size_t k = 0; k < p.size(); ++k) o << (k ? "," : "") << static_cast<float>(p[k]);
    o << R"(],"indices":[)";
    for (std::size_t k = 0; k < i.size(); ++k) o << (k ? "," : "") << i[k];
    o << "]}";
    return o.str();
  }
};

// A cube of side `s` at (x, y, z): 8 corners, two outward triangles per side.
inline TestMesh cube_mesh(double x, double y, double z, double s = 10) {
  static const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  TestMesh m;
  for (const auto& c : corner) m.p.insert(m.p.end(), {x + s * c[0], y + s * c[1], z + s * c[2]});
  m.i = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  return m;
}

// Two 10 mm cubes side by side along x sharing the face x = 10, each with its own triangles there, or (lifted
// by 10 in y as well) sharing only the edge x = 10, y = 10. On shared vertices, or each on vertices of its own.
inline TestMesh cubes_touching(bool along_a_face, bool shared_vertices) {
  TestMesh m = cube_mesh(0, 0, 0);
  m.add(cube_mesh(10, along_a_face ? 0 : 10, 0));
  if (!shared_vertices) return m;
  // the second cube's corners that lie on the first cube's corners become those
  std::vector<int> same(16);
  for (int v = 0; v < 16; ++v) {
    same[v] = v;
    for (int w = 0; w < 8 && v >= 8; ++w)
      if (m.p[3 * v] == m.p[3 * w] && m.p[3 * v + 1] == m.p[3 * w + 1] && m.p[3 * v + 2] == m.p[3 * w + 2]) same[v] = w;
  }
  for (int& v : m.i) v = same[v];
  return m;
}

// A closed latitude-longitude sphere of radius 10 with n rings and 2n segments: 4n(n - 1) triangles, facing out.
inline TestMesh sphere_mesh(int n) {
  TestMesh m;
  const int segs = 2 * n;
  m.p = {0, 0, 10};
  for (int r = 1; r < n; ++r) {
    const double phi = std::numbers::pi * r / n;
    for (int j = 0; j < segs; ++j) {
      const double th = 2 * std::numbers::pi * j / segs;
      m.p.insert(m.p.end(), {10 * std::sin(phi) * std::cos(th), 10 * std::sin(phi) * std::sin(th), 10 * std::cos(phi)});
    }
  }
  m.p.insert(m.p.end(), {0, 0, -10});
  const int south = static_cast<int>(m.p.size() / 3 - 1);
  auto ring = [&](int r, int j) { return 1 + (r - 1) * segs + (j % segs); };
  for (int j = 0; j < segs; ++j) m.i.insert(m.i.end(), {0, ring(1, j), ring(1, j + 1)});
  for (int r = 1; r < n - 1; ++r) {
    for (int j = 0; j < segs; ++j) {
      m.i.insert(m.i.end(), {ring(r, j), ring(r + 1, j), ring(r + 1, j + 1)});
      m.i.insert(m.i.end(), {ring(r, j), ring(r + 1, j + 1), ring(r, j + 1)});
    }
  }
  for (int j = 0; j < segs; ++j) m.i.insert(m.i.end(), {south, ring(n - 1, j + 1), ring(n - 1, j)});
  return m;
}

// A kernel document of the given features (JSON objects, joined) and one mesh "m1".
inline std::string mesh_document(const std::string& features, const TestMesh& mesh) {
  return R"({"features":[)" + features + R"(],"meshes":[)" + mesh.json("m1") + "]}";
}

inline const char* const kMeshSolidFeature = R"({"id":"ms","type":"meshSolid","mesh":"m1"})";

// Four points in one plane as a closed tetrahedron: every edge has its two triangles, and they enclose nothing.
inline TestMesh flat_tetrahedron() {
  TestMesh m;
  m.p = {0, 0, 0, 10, 0, 0, 0, 10, 0, 3, 3, 0};
  m.i = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
  return m;
}

// A mesh that Mesh to Solid once made a wrong solid of while reporting it done, and what it gives now: the
// solid's volume and the status's warning, or the refusal's text.
struct WrongSolidMesh {
  const char* name;
  TestMesh mesh;
  std::string error;  // empty: a solid is made
  double volume = 0;
  std::string warning = {};
};

inline std::vector<WrongSolidMesh> wrong_solid_meshes() {
  const std::string shared_face =
      "the mesh has 2 triangles that two parts share, listed once for each - move the parts apart";
  // closed apart from that edge, as Repair leaves it: which parts touch and what is left to do, not Repair again
  const std::string edge_shared =
      "the mesh has 1 edge shared by three or more triangles, where 2 of its parts touch (of 12 and 12 triangles) - "
      "move them apart or remove one";
  return {
      // was a "solid" of 1,666.67, invalid
      {"CubeWithEveryTriangleListedTwice", cube_mesh(0, 0, 0).again(false), "", 1000,
       "left out 12 triangles listed twice"},
      // was −1,666.67, invalid
      {"TwoCubesSharingAFace", cubes_touching(true, true), shared_face},
      {"TwoCubesOfTheirOwnVerticesSharingAFace", cubes_touching(true, false), shared_face},
      // was one "solid" of volume 1.4e-13
      {"TwoCubesSharingAnEdge", cubes_touching(false, true), edge_shared},
      // was a valid solid of volume 0
      {"FlatTetrahedron", flat_tetrahedron(), "mesh has no volume"},
      // Regression: every triangle listed the other way round anywhere in the mesh was counted as shared by
      // two parts, so this was refused as "12 triangles that two parts share" for an edge that two cubes share.
      {"TwoCubesSharingAnEdgeBesideACubeListedBothWaysRound",
       cubes_touching(false, true).add(cube_mesh(50, 0, 0).again(true)), edge_shared},
      // and with a face shared: its two triangles only
      {"TwoCubesSharingAFaceBesideACubeListedBothWaysRound",
       cubes_touching(true, true).add(cube_mesh(50, 0, 0).again(true)), shared_face},
  };
}

}  // namespace korvel::testing
