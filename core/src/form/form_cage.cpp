// Approximate Catmull-Clark subdivision of a form cage into bicubic patches that meet exactly along
// shared edges: cage cleaning, topology, vertex classes, one Catmull-Clark step and the pole rules.
#include "form/form_cage.h"

#include <algorithm>
#include <cmath>

namespace korvel {
namespace {

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Corner k of a face, taken cyclically (k may be negative).
std::size_t corner(const std::vector<std::size_t>& f, long k) {
  const long n = static_cast<long>(f.size());
  return f[static_cast<std::size_t>(((k % n) + n) % n)];
}

long first_position(const std::vector<std::size_t>& f, std::size_t v) {
  auto it = std::find(f.begin(), f.end(), v);
  return it == f.end() ? -1 : static_cast<long>(it - f.begin());
}

std::size_t faces_on(const FormTopology& topo, const EdgeKey& key) {
  auto it = topo.edges.find(key);
  return it == topo.edges.end() ? 0 : it->second.size();
}

// The pole tables of one final cage: corner points, interior points per face corner, edge points by
// directed edge (the point next to the first vertex).
struct PoleTables {
  std::vector<Vec3> corners;
  std::vector<std::array<Vec3, 4>> interior;
  std::unordered_map<EdgeKey, std::array<Vec3, 2>, EdgeKeyHash> edge_points;  // [next to a, next to b]

  Vec3& edge_point(std::size_t v, std::size_t w) {
    auto& pair = edge_points[edge_key(v, w)];
    return v < w ? pair[0] : pair[1];
  }
};

PoleTables pole_tables(const FormCage& cage, const FormTopology& topo) {
  const auto& P = cage.verts;
  PoleTables t;
  t.interior.resize(cage.faces.size());
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi) {
    const auto& f = cage.faces[fi];
    for (long k = 0; k < 4; ++k) {
      const std::size_t v = corner(f, k), e2 = corner(f, k + 1), d = corner(f, k + 2), e1 = corner(f, k + 3);
      const double n = static_cast<double>(form_effective_valence(cage, topo, fi, v));
      t.interior[fi][static_cast<std::size_t>(k)] =
          scale(add(add(scale(P[v], n), scale(add(P[e1], P[e2]), 2)), P[d]), 1.0 / (n + 5));
    }
  }
  auto interior_at = [&](std::size_t fi, std::size_t v) {
    const long k = first_position(cage.faces[fi], v);
    return t.interior[fi][static_cast<std::size_t>(std::max(k, 0L))];
  };
  t.corners.resize(P.size());
  for (std::size_t v = 0; v < P.size(); ++v) {
    const auto& vf = topo.vertex_faces[v];
    if (vf.empty() || topo.classes[v] == VertexClass::corner) {
      t.corners[v] = P[v];
    } else if (topo.classes[v] == VertexClass::curve) {
      const auto [a, b] = topo.curve_ends[v];
      t.corners[v] = scale(add(add(P[a], scale(P[v], 4)), P[b]), 1.0 / 6);
    } else {
      Vec3 sum{0, 0, 0};
      for (std::size_t fi : vf) sum = add(sum, interior_at(fi, v));
      t.corners[v] = scale(sum, 1.0 / static_cast<double>(vf.size()));
    }
  }
  for (const auto& [key, faces] : topo.edges) {
    const bool sharp = topo.sharp.contains(key);
    for (const auto& [v, w] : {std::pair{key.a, key.b}, std::pair{key.b, key.a}}) {
      Vec3 e{0, 0, 0};
      if (sharp && topo.classes[v] != VertexClass::smooth) {
        e = add(scale(P[v], 2.0 / 3), scale(P[w], 1.0 / 3));
      } else {
        for (std::size_t fi : faces) e = add(e, interior_at(fi, v));
        e = scale(e, 1.0 / static_cast<double>(faces.size()));
      }
      t.edge_point(v, w) = e;
    }
  }
  // Smooth extraordinary vertices: their edge points go onto one tangent plane, so the patches round
  // the vertex share a normal there.
  for (std::size_t v = 0; v < P.size(); ++v) {
    const auto& vf = topo.vertex_faces[v];
    if (topo.classes[v] != VertexClass::smooth || vf.empty() || vf.size() == 4) continue;
    const auto around = form_vertex_neighbours(cage, topo, v);
    if (std::any_of(around.begin(), around.end(), [&](std::size_t w) { return topo.sharp.contains(edge_key(v, w)); }))
      continue;
    const Vec3& c = t.corners[v];
    Vec3 normal{0, 0, 0};
    for (std::size_t fi : vf) {
      const auto& f = cage.faces[fi];
      const long k = first_position(f, v);
      normal = add(normal, cross(sub(t.edge_point(v, corner(f, k + 1)), c), sub(t.edge_point(v, corner(f, k - 1)), c)));
    }
    const double length = std::sqrt(dot(normal, normal));
    if (length < 1e-12) continue;
    normal = scale(normal, 1 / length);
    for (std::size_t w : around) {
      Vec3& e = t.edge_point(v, w);
      e = sub(e, scale(normal, dot(sub(e, c), normal)));
    }
  }
  return t;
}

PatchPoles form_patch_poles(const std::vector<std::size_t>& f, std::size_t fi, PoleTables& t) {
  const std::size_t v0 = f[0], v1 = f[1], v2 = f[2], v3 = f[3];
  PatchPoles p;
  auto at = [&p](int i, int j) -> Vec3& { return p[static_cast<std::size_t>(4 * i + j)]; };
  at(0, 0) = t.corners[v0], at(3, 0) = t.corners[v1], at(3, 3) = t.corners[v2], at(0, 3) = t.corners[v3];
  at(1, 0) = t.edge_point(v0, v1), at(2, 0) = t.edge_point(v1, v0);
  at(3, 1) = t.edge_point(v1, v2), at(3, 2) = t.edge_point(v2, v1);
  at(2, 3) = t.edge_point(v2, v3), at(1, 3) = t.edge_point(v3, v2);
  at(0, 2) = t.edge_point(v3, v0), at(0, 1) = t.edge_point(v0, v3);
  at(1, 1) = t.interior[fi][0], at(2, 1) = t.interior[fi][1];
  at(2, 2) = t.interior[fi][2], at(1, 2) = t.interior[fi][3];
  return p;
}

}  // namespace

Result<FormTopology> build_form_edge_map(const FormCage& cage) {
  FormTopology topo;
  const std::size_t nv = cage.verts.size();
  topo.vertex_faces.resize(nv);
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi) {
    const auto& f = cage.faces[fi];
    for (std::size_t i = 0; i < f.size(); ++i) {
      auto& list = topo.edges[edge_key(f[i], f[(i + 1) % f.size()])];
      list.push_back(fi);
      if (list.size() > 2) return fail("form has an edge shared by more than two faces");
      topo.vertex_faces[f[i]].push_back(fi);
    }
  }
  for (const auto& [key, faces] : topo.edges)
    if (faces.size() == 1 || cage.creases.contains(key)) topo.sharp.insert(key);
  topo.classes.assign(nv, VertexClass::smooth);
  topo.curve_ends.assign(nv, {0, 0});
  for (std::size_t v = 0; v < nv; ++v) {
    if (topo.vertex_faces[v].empty()) continue;
    std::vector<std::size_t> sharp;
    bool open = false;
    for (std::size_t w : form_vertex_neighbours(cage, topo, v)) {
      const EdgeKey key = edge_key(v, w);
      if (topo.sharp.contains(key)) sharp.push_back(w);
      if (faces_on(topo, key) == 1) open = true;
    }
    if (sharp.size() >= 3 || (open && topo.vertex_faces[v].size() == 1)) {
      topo.classes[v] = VertexClass::corner;
    } else if (sharp.size() == 2) {
      topo.classes[v] = VertexClass::curve;
      topo.curve_ends[v] = {sharp[0], sharp[1]};
    }
  }
  return topo;
}

std::vector<std::size_t> form_vertex_neighbours(const FormCage& cage, const FormTopology& topo, std::size_t v) {
  std::vector<std::size_t> out;
  auto add_once = [&out](std::size_t w) {
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  };
  for (std::size_t fi : topo.vertex_faces[v]) {
    const auto& f = cage.faces[fi];
    for (long i = 0; i < static_cast<long>(f.size()); ++i) {
      if (f[static_cast<std::size_t>(i)] != v) continue;
      add_once(corner(f, i - 1));
      add_once(corner(f, i + 1));
    }
  }
  return out;
}

std::size_t form_vertex_sector(const FormCage& cage, const FormTopology& topo, std::size_t face, std::size_t v) {
  const auto& f = cage.faces[face];
  const long k = first_position(f, v);
  if (k < 0) return 1;
  const std::size_t entries = topo.vertex_faces[v].size();
  std::size_t count = 1;
  for (const std::size_t start : {corner(f, k + 1), corner(f, k - 1)}) {
    std::size_t current = face, w = start;
    while (true) {
      const EdgeKey key = edge_key(v, w);
      if (topo.sharp.contains(key)) break;
      auto it = topo.edges.find(key);
      if (it == topo.edges.end()) break;
      auto other = std::find_if(it->second.begin(), it->second.end(), [&](std::size_t g) { return g != current; });
      if (other == it->second.end()) break;
      const std::size_t g = *other;
      if (g == face) return entries;  // the fan closes without a sharp edge
      ++count;
      const long kg = first_position(cage.faces[g], v);
      if (kg < 0) break;
      const std::size_t before = corner(cage.faces[g], kg - 1);
      w = before != w ? before : corner(cage.faces[g], kg + 1);
      current = g;
      if (count > entries) break;
    }
  }
  return count;
}

std::size_t form_effective_valence(const FormCage& cage, const FormTopology& topo, std::size_t face, std::size_t v) {
  switch (topo.classes[v]) {
    case VertexClass::smooth:
      return topo.vertex_faces[v].size();
    case VertexClass::curve:
      return 2 * form_vertex_sector(cage, topo, face, v);
    case VertexClass::corner:
      return 2 * form_vertex_sector(cage, topo, face, v) + 2;
  }
  return 0;
}

Result<bool> form_cage_irregular(const FormCage& cage) {
  auto topo = build_form_edge_map(cage);
  if (!topo) return std::move(topo).take_error();
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi)
    for (std::size_t v : cage.faces[fi])
      if (form_effective_valence(cage, *topo, fi, v) != 4) return true;
  return false;
}

Result<FormCage> form_subdivide_once(const FormCage& cage) {
  auto built = build_form_edge_map(cage);
  if (!built) return std::move(built).take_error();
  const FormTopology& topo = *built;
  const auto& P = cage.verts;
  const std::size_t nv = P.size();
  std::vector<Vec3> face_points;
  face_points.reserve(cage.faces.size());
  for (const auto& f : cage.faces) {
    Vec3 sum{0, 0, 0};
    for (std::size_t v : f) sum = add(sum, P[v]);
    face_points.push_back(scale(sum, 1.0 / static_cast<double>(f.size())));
  }
  FormCage out;
  out.verts.reserve(nv + topo.edges.size() + cage.faces.size());
  for (std::size_t v = 0; v < nv; ++v) {
    const auto& vf = topo.vertex_faces[v];
    if (vf.empty() || topo.classes[v] == VertexClass::corner) {
      out.verts.push_back(P[v]);
    } else if (topo.classes[v] == VertexClass::curve) {
      const auto [a, b] = topo.curve_ends[v];
      out.verts.push_back(add(add(scale(P[a], 1.0 / 8), scale(P[v], 6.0 / 8)), scale(P[b], 1.0 / 8)));
    } else {
      const auto around = form_vertex_neighbours(cage, topo, v);
      const double n = static_cast<double>(around.size());
      Vec3 q{0, 0, 0}, r{0, 0, 0};
      for (std::size_t fi : vf) q = add(q, face_points[fi]);
      q = scale(q, 1.0 / static_cast<double>(vf.size()));
      for (std::size_t w : around) r = add(r, scale(add(P[v], P[w]), 0.5));
      r = scale(r, 1.0 / n);
      out.verts.push_back(scale(add(add(q, scale(r, 2)), scale(P[v], n - 3)), 1.0 / n));
    }
  }
  std::vector<EdgeKey> keys;
  keys.reserve(topo.edges.size());
  for (const auto& [key, faces] : topo.edges) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  std::unordered_map<EdgeKey, std::size_t, EdgeKeyHash> edge_vertex;
  edge_vertex.reserve(keys.size());
  for (const EdgeKey& key : keys) {
    const auto& faces = topo.edges.at(key);
    Vec3 e = scale(add(P[key.a], P[key.b]), 0.5);
    if (!topo.sharp.contains(key) && faces.size() >= 2)
      e = scale(add(add(P[key.a], P[key.b]), add(face_points[faces[0]], face_points[faces[1]])), 0.25);
    edge_vertex.emplace(key, out.verts.size());
    out.verts.push_back(e);
  }
  const std::size_t first_face_point = out.verts.size();
  out.verts.insert(out.verts.end(), face_points.begin(), face_points.end());
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi) {
    const auto& f = cage.faces[fi];
    for (long i = 0; i < static_cast<long>(f.size()); ++i) {
      const std::size_t v = corner(f, i);
      out.faces.push_back({v, edge_vertex.at(edge_key(v, corner(f, i + 1))), first_face_point + fi,
                           edge_vertex.at(edge_key(corner(f, i - 1), v))});
    }
  }
  for (const EdgeKey& c : cage.creases) {
    auto it = edge_vertex.find(c);
    if (it == edge_vertex.end()) continue;
    out.creases.insert(edge_key(c.a, it->second));
    out.creases.insert(edge_key(it->second, c.b));
  }
  return out;
}

Result<FormPatches> form_cage_patches(const std::vector<Vec3>& verts, const std::vector<std::vector<Index>>& faces,
                                      const std::vector<IndexPair>& creases) {
  FormCage cage;
  cage.verts = verts;
  for (const auto& face : faces) {
    std::vector<std::size_t> kept;
    kept.reserve(face.size());
    for (Index i : face) {
      if (i >= verts.size()) return fail("form face uses a missing vertex");
      if (kept.empty() || kept.back() != i) kept.push_back(static_cast<std::size_t>(i));
    }
    while (kept.size() > 1 && kept.front() == kept.back()) kept.pop_back();
    if (kept.size() >= 3) cage.faces.push_back(std::move(kept));
  }
  if (cage.faces.empty()) return fail("form has no faces");
  // A vertex a face uses must be a finite point within the model's reach: the poles are made from it.
  constexpr double kReach = 1e12;
  for (const auto& f : cage.faces)
    for (std::size_t v : f)
      for (double x : verts[v])
        if (!std::isfinite(x) || std::abs(x) > kReach) return fail("form vertex is not a finite point within reach");
  for (const IndexPair& c : creases)
    if (c[0] < verts.size() && c[1] < verts.size() && c[0] != c[1])
      cage.creases.insert(edge_key(static_cast<std::size_t>(c[0]), static_cast<std::size_t>(c[1])));

  FormPatches out;
  bool subdivide = std::any_of(cage.faces.begin(), cage.faces.end(), [](const auto& f) { return f.size() != 4; });
  if (!subdivide) {
    auto irregular = form_cage_irregular(cage);
    if (!irregular) return std::move(irregular).take_error();
    subdivide = *irregular;
  }
  if (subdivide) {
    for (int step = 0; step < 2; ++step) {
      auto next = form_subdivide_once(cage);
      if (!next) return std::move(next).take_error();
      cage = std::move(*next);
    }
    out.level = 2;
  }
  auto topo = build_form_edge_map(cage);
  if (!topo) return std::move(topo).take_error();
  out.topo = std::move(*topo);
  PoleTables tables = pole_tables(cage, out.topo);
  out.patches.reserve(cage.faces.size());
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi) out.patches.push_back(form_patch_poles(cage.faces[fi], fi, tables));
  out.cage = std::move(cage);
  return out;
}

}  // namespace korvel
