// Small control cages for the form tests (a box, a plane of quads, a fan round an extraordinary vertex) and
// the form feature record that carries one.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/records.h"

namespace korvel::testing {

struct Cage {
  std::vector<Vec3> verts;
  std::vector<std::vector<Index>> faces;
  std::vector<IndexPair> creases;
};

// The box [-s, s]^3 as six outward quads.
inline Cage box_cage(double s = 1) {
  Cage c;
  c.verts = {{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}, {-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s}};
  c.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  return c;
}

// The box with its top four edges creased.
inline Cage creased_box_cage(double s = 1) {
  Cage c = box_cage(s);
  c.creases = {{4, 5}, {6, 5}, {6, 7}, {4, 7}};
  return c;
}

// The box with all twelve edges creased: its patches are the flat sides of the box [-s, s]^3.
inline Cage sharp_box_cage(double s = 1) {
  Cage c = box_cage(s);
  c.creases = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  return c;
}

// An open n x m sheet of unit quads in the plane z = 0, counter-clockwise seen from +z.
inline Cage plane_cage(int n, int m, double z_bump = 0) {
  Cage c;
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i)
      c.verts.push_back({double(i), double(j), (i > 0 && i < n && j > 0 && j < m) ? z_bump : 0.0});
  auto id = [n](int i, int j) { return static_cast<Index>(j * (n + 1) + i); };
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) c.faces.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
  return c;
}

// Five quads round a raised centre vertex of valence five: an open cage with one smooth extraordinary vertex.
inline Cage fan_cage() {
  Cage c;
  c.verts.push_back({0, 0, 1});
  const double pi = 3.14159265358979323846;
  for (int k = 0; k < 10; ++k) {
    const double a = 2 * pi * k / 10, r = k % 2 == 0 ? 2.0 : 2.4;
    c.verts.push_back({r * std::cos(a), r * std::sin(a), 0});
  }
  for (Index k = 0; k < 5; ++k) c.faces.push_back({0, 1 + 2 * k, 2 + 2 * k, 1 + (2 * k + 2) % 10});
  return c;
}

}  // namespace korvel::testing

namespace korvel::testing {

// A closed ring of n x m quads round the z axis (a torus cage): every vertex has four faces.
inline Cage torus_cage(int n, int m, double big = 3, double small = 1) {
  Cage c;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      const double a = 2 * pi * i / n, b = 2 * pi * j / m, r = big + small * std::cos(b);
      c.verts.push_back({r * std::cos(a), r * std::sin(a), small * std::sin(b)});
    }
  auto id = [n, m](int i, int j) { return static_cast<Index>(((i + n) % n) * m + (j + m) % m); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) c.faces.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
  return c;
}

}  // namespace korvel::testing

namespace korvel::testing {

// The box [-s, s]^3 as n x n outward quads a side, as the form's box primitive makes it.
inline Cage lattice_box_cage(int n, double s) {
  Cage c;
  std::vector<Index> id(static_cast<std::size_t>((n + 1) * (n + 1) * (n + 1)), Index(-1));
  auto vertex = [&](int i, int j, int k) {
    Index& v = id[static_cast<std::size_t>((i * (n + 1) + j) * (n + 1) + k)];
    if (v == Index(-1)) {
      v = c.verts.size();
      c.verts.push_back({-s + 2 * s * i / n, -s + 2 * s * j / n, -s + 2 * s * k / n});
    }
    return v;
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side)
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
          auto at = [&](int x, int y) {
            int p[3];
            p[axis] = side * n, p[(axis + 1) % 3] = x, p[(axis + 2) % 3] = y;
            return vertex(p[0], p[1], p[2]);
          };
          std::vector<Index> f = {at(a, b), at(a + 1, b), at(a + 1, b + 1), at(a, b + 1)};
          if (side == 0) f = {f[3], f[2], f[1], f[0]};
          c.faces.push_back(f);
        }
  return c;
}

}  // namespace korvel::testing

namespace korvel::testing {

// An open, waved sheet of n x n squares, each cut into two triangles, as a user's imported triangle mesh comes;
// the waves' frequencies along the two sides.
inline Cage triangle_sheet(int n, double wave_i, double wave_j) {
  Cage c;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) c.verts.push_back({2.0 * i, 2.0 * j, std::sin(wave_i * i) + std::cos(wave_j * j)});
  auto at = [n](int i, int j) { return static_cast<Index>(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      c.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      c.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return c;
}

// A coordinate as text that reads back to the same double.
inline std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// A form feature record of the kernel document, holding the cage.
inline std::string form_feature(const std::string& id, const Cage& c) {
  std::string s = R"({"id":")" + id + R"(","type":"form","verts":[)";
  for (std::size_t i = 0; i < c.verts.size(); ++i)
    s += (i ? ",[" : "[") + number(c.verts[i][0]) + "," + number(c.verts[i][1]) + "," + number(c.verts[i][2]) + "]";
  s += R"(],"faces":[)";
  for (std::size_t i = 0; i < c.faces.size(); ++i) {
    s += i ? ",[" : "[";
    for (std::size_t k = 0; k < c.faces[i].size(); ++k) s += (k ? "," : "") + std::to_string(c.faces[i][k]);
    s += "]";
  }
  s += R"(],"creases":[)";
  for (std::size_t i = 0; i < c.creases.size(); ++i)
    s += (i ? ",[" : "[") + std::to_string(c.creases[i][0]) + "," + std::to_string(c.creases[i][1]) + "]";
  return s + "]}";
}

}  // namespace korvel::testing
