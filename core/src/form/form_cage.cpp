// Approximate Catmull-Clark subdivision of a form cage into bicubic patches that meet exactly along
// shared edges: cage cleaning, topology, vertex classes, one Catmull-Clark step and the pole rules.
#include "form/form_cage.h"

#include <algorithm>
#include <cmath>

#include "kernel/base/large_buffer.h"
#include "model/limits.h"

namespace korvel {
namespace {

// Turns a polygon cage with creased edges into one 4 by 4 net of poles per face of the final cage.
// form_cage_patches cleans the input, then runs two subdivision steps if a face is not a quad or a
// corner is irregular. The edge map from build_form_edge_map drives what follows: edge sharpness
// decides the vertex classes, and the classes choose the rules for both subdivision and poles.
// That map indexes one particular cage, so it is built anew after each step. PoleTables computes
// every shared pole once, and because the patches copy from it, neighbours hold identical poles
// along their common edge.
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Corner k of a face, taken cyclically (k may be negative).
std::size_t corner(FaceList::Face f, long k) {
  // The remainder keeps the sign of k, so n is added before the second one: k = -1 with n = 4
  // gives -1, then 3, the last corner. The face must not be empty, as n divides.
  const long n = static_cast<long>(f.size());
  return f[static_cast<std::size_t>(((k % n) + n) % n)];
}

// Gives -1 when the face does not use v; a face that passes through v twice reports only the first
// place.
long first_position(FaceList::Face f, std::size_t v) {
  auto it = std::find(f.begin(), f.end(), v);
  return it == f.end() ? -1 : static_cast<long>(it - f.begin());
}

// The neighbours of a vertex into a list the caller keeps, so a walk over every vertex allocates nothing.
void vertex_neighbours(const FormCage& cage, const FormTopology& topo, std::size_t v, std::vector<std::size_t>& out) {
  out.clear();
  auto add_once = [&out](std::size_t w) {
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  };
  for (std::size_t fi : topo.vertex_faces[v]) {
    const FaceList::Face f = cage.faces[fi];
    for (long i = 0; i < static_cast<long>(f.size()); ++i) {
      // The scan goes on after a match, since cleaning removes only consecutive repeats and a face
      // may come back to v.
      if (f[static_cast<std::size_t>(i)] != v) continue;
      add_once(corner(f, i - 1));
      add_once(corner(f, i + 1));
    }
  }
}

// The pole tables of one final cage: corner points, interior points per face corner, edge points by
// directed edge (the point next to the first vertex).
struct PoleTables {
  // Held by reference, so the topology must outlive the tables and stay where it is while they are
  // in use.
  const FormTopology& topo;
  std::vector<Vec3> corners;
  std::vector<std::array<Vec3, 4>> interior;
  std::vector<std::array<Vec3, 2>> edge_points;  // by edge: [next to a, next to b]

  // Asked only for cage edges: the corners of a face and the neighbours of a vertex.
  Vec3& edge_point(std::size_t v, std::size_t w) {
    // find gives npos for a pair that is no edge, which would index far outside the table.
    auto& pair = edge_points[topo.edges.find(edge_key(v, w))];
    return v < w ? pair[0] : pair[1];
  }
};

// Works in a fixed order, because each stage reads the one before: interior points, then corners
// and edge points averaged from them, then the correction at extraordinary vertices. Every face
// must have four corners by now.
PoleTables pole_tables(const FormCage& cage, const FormTopology& topo) {
  const auto& P = cage.verts;
  PoleTables t{topo, {}, {}, {}};
  reserve_large(t.edge_points, topo.edges.size());
  t.edge_points.resize(topo.edges.size());
  reserve_large(t.interior, cage.faces.size());
  t.interior.resize(cage.faces.size());
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi) {
    const FaceList::Face f = cage.faces[fi];
    for (long k = 0; k < 4; ++k) {
      const std::size_t v = corner(f, k), e2 = corner(f, k + 1), d = corner(f, k + 2), e1 = corner(f, k + 3);
      // The weights n, 2, 2 and 1 add up to n + 5. A regular corner has n = 4, which gives 4/9 for
      // v, 2/9 for each neighbour and 1/9 for the opposite corner, the uniform bicubic B-spline
      // rule.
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
      // Only the two sharp neighbours count, so the curve along a crease or border does not depend
      // on the faces beside it. In one coordinate, a = 0, v = 1 and b = 5 give (0 + 4 + 5) / 6 =
      // 1.5.
      const auto [a, b] = topo.curve_ends[v];
      t.corners[v] = scale(add(add(P[a], scale(P[v], 4)), P[b]), 1.0 / 6);
    } else {
      // With four regular faces this mean gives v 16/36, each neighbour 4/36 and each diagonal
      // corner 1/36, the B-spline limit point.
      Vec3 sum{0, 0, 0};
      for (std::size_t fi : vf) sum = add(sum, interior_at(fi, v));
      t.corners[v] = scale(sum, 1.0 / static_cast<double>(vf.size()));
    }
  }
  for (std::size_t i = 0; i < topo.edges.size(); ++i) {
    const EdgeTable::Edge& edge = topo.edges[i];
    const auto faces = edge.sides();
    for (const auto& [v, w] : {std::pair{edge.key.a, edge.key.b}, std::pair{edge.key.b, edge.key.a}}) {
      Vec3 e{0, 0, 0};
      // A sharp edge that ends at a smooth vertex, one with no second sharp edge, takes the
      // averaging rule at that end. At a curve vertex the two points made here have the corner
      // point as their midpoint, so the curve runs through without a kink.
      if (edge.sharp && topo.classes[v] != VertexClass::smooth) {
        e = add(scale(P[v], 2.0 / 3), scale(P[w], 1.0 / 3));
      } else {
        for (std::size_t fi : faces) e = add(e, interior_at(fi, v));
        e = scale(e, 1.0 / static_cast<double>(faces.size()));
      }
      t.edge_points[i][v < w ? 0 : 1] = e;
    }
  }
  // Smooth extraordinary vertices: their edge points go onto one tangent plane, so the patches round
  // the vertex share a normal there.
  std::vector<std::size_t> around;
  // Each pass moves only the edge points next to its own v, so the order of the vertices does not
  // matter. A smooth vertex with four faces is left as it is.
  for (std::size_t v = 0; v < P.size(); ++v) {
    const auto& vf = topo.vertex_faces[v];
    if (topo.classes[v] != VertexClass::smooth || vf.empty() || vf.size() == 4) continue;
    vertex_neighbours(cage, topo, v, around);
    if (std::any_of(around.begin(), around.end(), [&](std::size_t w) { return topo.is_sharp(edge_key(v, w)); }))
      continue;
    const Vec3& c = t.corners[v];
    Vec3 normal{0, 0, 0};
    // The cross products are summed over all the faces before any point moves, so the plane does
    // not favour one face. Their directions agree only if the faces wind the same way; otherwise
    // they partly cancel.
    for (std::size_t fi : vf) {
      const FaceList::Face f = cage.faces[fi];
      const long k = first_position(f, v);
      normal = add(normal, cross(sub(t.edge_point(v, corner(f, k + 1)), c), sub(t.edge_point(v, corner(f, k - 1)), c)));
    }
    const double length = std::sqrt(dot(normal, normal));
    // A sum this short gives no usable direction, and dividing by it would blow up rounding; the
    // points then stay as averaged.
    if (length < 1e-12) continue;
    normal = scale(normal, 1 / length);
    for (std::size_t w : around) {
      // Takes away the part of e - c along the normal, which leaves e in the plane through the
      // corner point.
      Vec3& e = t.edge_point(v, w);
      e = sub(e, scale(normal, dot(sub(e, c), normal)));
    }
  }
  return t;
}

// Lays the poles out with i running from v0 to v1 and j from v0 to v3, pole (i, j) at index 4 * i
// + j. The twelve outer poles come from tables shared between faces, the four inner ones belong to
// this face alone.
PatchPoles form_patch_poles(FaceList::Face f, std::size_t fi, PoleTables& t) {
  const std::size_t v0 = f[0], v1 = f[1], v2 = f[2], v3 = f[3];
  PatchPoles p;
  auto at = [&p](int i, int j) -> Vec3& { return p[static_cast<std::size_t>(4 * i + j)]; };
  // the edge point of side k next to its corner v (the other end w)
  auto side = [&](std::size_t k, std::size_t v, std::size_t w) -> const Vec3& {
    // The edge index recorded for the side saves a hash lookup; which end to read follows from v <
    // w, as when the points were stored.
    return t.edge_points[t.topo.side_edge(fi, k)][v < w ? 0 : 1];
  };
  at(0, 0) = t.corners[v0], at(3, 0) = t.corners[v1], at(3, 3) = t.corners[v2], at(0, 3) = t.corners[v3];
  at(1, 0) = side(0, v0, v1), at(2, 0) = side(0, v1, v0);
  at(3, 1) = side(1, v1, v2), at(3, 2) = side(1, v2, v1);
  at(2, 3) = side(2, v2, v3), at(1, 3) = side(2, v3, v2);
  at(0, 2) = side(3, v3, v0), at(0, 1) = side(3, v0, v3);
  // Interior points are numbered by face corner, so going round the face takes them to (1,1),
  // (2,1), (2,2) and (1,2).
  at(1, 1) = t.interior[fi][0], at(2, 1) = t.interior[fi][1];
  at(2, 2) = t.interior[fi][2], at(1, 2) = t.interior[fi][3];
  return p;
}

}  // namespace

// Sizes the slots to a power of two of at least twice the edges: 100 edges get 256 slots. The
// table never shrinks here.
void EdgeTable::reserve(std::size_t edges) {
  reserve_large(edges_, edges);
  std::size_t slots = 16;
  while (slots < 2 * edges) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

// Returns the slot that holds the key, or the free slot where it would go. The table must have
// slots, their number must be a power of two for the mask to work, and one must be free or a
// search for an absent key would not end; insert sees to this by keeping the table at most half
// full.
std::size_t EdgeTable::slot_of(const EdgeKey& key) const {
  // splitmix64's finaliser: neighbouring keys land far apart
  const std::uint64_t want = packed(key);
  std::uint64_t h = want;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  h ^= h >> 31;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = static_cast<std::size_t>(h) & mask;; s = (s + 1) & mask)
    if (slots_[s].index == 0 || slots_[s].key == want) return s;
}

void EdgeTable::rehash(std::size_t slots) {
  // Swapping with an empty vector frees the old slots before the new ones are allocated. Nothing
  // is lost, since the slots are rebuilt from edges_, and edge indices stay the same.
  std::vector<Slot>().swap(slots_);
  reserve_large(slots_, slots);
  slots_.assign(slots, Slot{});
  for (std::size_t i = 0; i < edges_.size(); ++i)
    slots_[slot_of(edges_[i].key)] = Slot{packed(edges_[i].key), static_cast<std::uint32_t>(i + 1)};
}

std::size_t EdgeTable::insert(const EdgeKey& key) {
  // Growth comes before the lookup, because a rehash would make the found slot stale. With 16
  // slots, the ninth edge asks for 18 and doubles the table to 32.
  if (2 * (edges_.size() + 1) > slots_.size()) rehash(std::max<std::size_t>(16, 2 * slots_.size()));
  const std::size_t s = slot_of(key);
  if (slots_[s].index != 0) return slots_[s].index - 1;
  edges_.push_back(Edge{key});
  // Slots store the index plus one, which keeps 0 free to mean empty; after the push that is the
  // new size.
  slots_[s] = Slot{packed(key), static_cast<std::uint32_t>(edges_.size())};
  return edges_.size() - 1;
}

std::size_t EdgeTable::find(const EdgeKey& key) const {
  if (slots_.empty()) return npos;
  const std::size_t s = slot_of(key);
  return slots_[s].index == 0 ? npos : slots_[s].index - 1;
}

// Packs the face lists of all vertices into one array by counting, summing and filling. Faces
// (0,1,2) and (0,2,3) give offsets 0, 2, 3, 5, 6, so vertex 2 owns entries 3 and 4, holding faces
// 0 and 1. Every index in the faces must be below the vertex count.
void VertexFaces::build(std::size_t vertices, const FaceList& faces) {
  offsets_.assign(vertices + 1, 0);
  for (const auto& f : faces)
    for (std::size_t v : f) ++offsets_[v + 1];
  for (std::size_t v = 0; v < vertices; ++v) offsets_[v + 1] += offsets_[v];
  reserve_large(faces_, offsets_[vertices]);
  faces_.resize(offsets_[vertices]);
  // A separate copy moves forward as entries are written, so the offsets still mark where each
  // vertex starts.
  std::vector<std::size_t> next(offsets_.begin(), offsets_.end() - 1);
  for (std::size_t fi = 0; fi < faces.size(); ++fi)
    for (std::size_t v : faces[fi]) faces_[next[v]++] = fi;
}

// The stages depend on each other: edges first, then their sharpness, which needs the final face
// counts, then the vertex classes, which need the sharpness. Fails on an edge with a third face.
Result<FormTopology> build_form_edge_map(const FormCage& cage) {
  FormTopology topo;
  const std::size_t nv = cage.verts.size();
  const std::size_t corners = cage.faces.corner_count();
  // A closed cage has half as many edges as face corners; an open one has more, and the table then
  // grows by itself.
  topo.edges.reserve(corners / 2 + 1);
  reserve_large(topo.side_edges, corners);
  topo.side_start.reserve(cage.faces.size());
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi) {
    const FaceList::Face f = cage.faces[fi];
    topo.side_start.push_back(topo.side_edges.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      const std::size_t index = topo.edges.insert(edge_key(f[i], f[(i + 1) % f.size()]));
      EdgeTable::Edge& e = topo.edges[index];
      // Tested before the write, since an edge has room for two faces.
      if (e.count == 2) return fail("form has an edge shared by more than two faces");
      e.faces[e.count++] = fi;
      topo.side_edges.push_back(index);
    }
  }
  topo.vertex_faces.build(nv, cage.faces);
  for (std::size_t i = 0; i < topo.edges.size(); ++i) {
    EdgeTable::Edge& e = topo.edges[i];
    // A border edge is sharp without being listed as a crease.
    e.sharp = e.count == 1 || cage.creases.contains(e.key);
  }
  topo.classes.assign(nv, VertexClass::smooth);
  topo.curve_ends.assign(nv, {0, 0});
  std::vector<std::size_t> around;
  for (std::size_t v = 0; v < nv; ++v) {
    if (topo.vertex_faces[v].empty()) continue;
    // The first two sharp neighbours and how many there are.
    std::array<std::size_t, 2> sharp{};
    std::size_t sharp_count = 0;
    bool open = false;
    vertex_neighbours(cage, topo, v, around);
    for (std::size_t w : around) {
      const EdgeKey key = edge_key(v, w);
      const EdgeTable::Edge* e = topo.edges.get(key);
      if (e != nullptr && e->sharp) {
        if (sharp_count < 2) sharp[sharp_count] = w;
        ++sharp_count;
      }
      if (e != nullptr && e->count == 1) open = true;
    }
    // A border vertex with a single face has two sharp edges and would pass for a curve, so it is
    // caught first and the cage's outer corners stay in place. With no sharp edge or just one, a
    // vertex stays smooth.
    if (sharp_count >= 3 || (open && topo.vertex_faces[v].size() == 1)) {
      topo.classes[v] = VertexClass::corner;
    } else if (sharp_count == 2) {
      topo.classes[v] = VertexClass::curve;
      topo.curve_ends[v] = sharp;
    }
  }
  return topo;
}

std::vector<std::size_t> form_vertex_neighbours(const FormCage& cage, const FormTopology& topo, std::size_t v) {
  std::vector<std::size_t> out;
  vertex_neighbours(cage, topo, v, out);
  return out;
}

// Counts the faces round v that can be reached from this face without crossing a sharp edge,
// itself included, by walking out from both of its sides at v. Gives 1 if the face does not use v.
std::size_t form_vertex_sector(const FormCage& cage, const FormTopology& topo, std::size_t face, std::size_t v) {
  const FaceList::Face f = cage.faces[face];
  const long k = first_position(f, v);
  if (k < 0) return 1;
  const std::size_t entries = topo.vertex_faces[v].size();
  std::size_t count = 1;
  for (const std::size_t start : {corner(f, k + 1), corner(f, k - 1)}) {
    std::size_t current = face, w = start;
    while (true) {
      const EdgeTable::Edge* e = topo.edges.get(edge_key(v, w));
      if (e == nullptr || e->sharp) break;
      const auto sides = e->sides();
      auto other = std::find_if(sides.begin(), sides.end(), [&](std::size_t g) { return g != current; });
      if (other == sides.end()) break;
      const std::size_t g = *other;
      if (g == face) return entries;  // the fan closes without a sharp edge
      ++count;
      const long kg = first_position(cage.faces[g], v);
      if (kg < 0) break;
      const std::size_t before = corner(cage.faces[g], kg - 1);
      // Face g meets v along two edges; the walk came in through w, so it leaves by the other one.
      w = before != w ? before : corner(cage.faces[g], kg + 1);
      current = g;
      // Stops a walk that would circle without coming back to the starting face.
      if (count > entries) break;
    }
  }
  return count;
}

// Counts a corner as if its sector were part of a full smooth fan, so that 4 means regular for
// every class. Two faces beside a crease give 2 * 2 = 4, and the lone face at a border corner
// gives 2 * 1 + 2 = 4.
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

// Output vertices come in three runs: the old ones under their old indices, one per edge, then one
// per face. A closed cube of 8 vertices, 12 edges and 6 faces becomes 26 vertices and 24 quads.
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
  reserve_large(out.verts, nv + topo.edges.size() + cage.faces.size());
  std::vector<std::size_t> around;
  for (std::size_t v = 0; v < nv; ++v) {
    const auto& vf = topo.vertex_faces[v];
    if (vf.empty() || topo.classes[v] == VertexClass::corner) {
      // Vertices without a face are copied too, since dropping them would shift the indices that
      // faces and creases rely on.
      out.verts.push_back(P[v]);
    } else if (topo.classes[v] == VertexClass::curve) {
      const auto [a, b] = topo.curve_ends[v];
      // The weights are those of cubic B-spline subdivision along the crease: a = 0, v = 1 and b =
      // 5 give 0.75 + 0.625 = 1.375.
      out.verts.push_back(add(add(scale(P[a], 1.0 / 8), scale(P[v], 6.0 / 8)), scale(P[b], 1.0 / 8)));
    } else {
      vertex_neighbours(cage, topo, v, around);
      const double n = static_cast<double>(around.size());
      Vec3 q{0, 0, 0}, r{0, 0, 0};
      for (std::size_t fi : vf) q = add(q, face_points[fi]);
      q = scale(q, 1.0 / static_cast<double>(vf.size()));
      for (std::size_t w : around) r = add(r, scale(add(P[v], P[w]), 0.5));
      r = scale(r, 1.0 / n);
      // With q the mean face point and r the mean edge midpoint, this is (q + 2r + (n - 3)v) / n;
      // at n = 3 the old position enters only through r.
      out.verts.push_back(scale(add(add(q, scale(r, 2)), scale(P[v], n - 3)), 1.0 / n));
    }
  }
  // Edge points are numbered in the order of their keys, so the result does not depend on the table's layout.
  std::vector<std::size_t> order(topo.edges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t x, std::size_t y) { return topo.edges[x].key < topo.edges[y].key; });
  std::vector<std::size_t> edge_vertex(topo.edges.size());
  for (std::size_t i : order) {
    const EdgeTable::Edge& edge = topo.edges[i];
    const EdgeKey& key = edge.key;
    // The midpoint stands for sharp edges, so creases and borders ignore the faces beside them;
    // other edges also average in their two face points.
    Vec3 e = scale(add(P[key.a], P[key.b]), 0.5);
    if (!edge.sharp && edge.count >= 2)
      e = scale(add(add(P[key.a], P[key.b]), add(face_points[edge.faces[0]], face_points[edge.faces[1]])), 0.25);
    edge_vertex[i] = out.verts.size();
    out.verts.push_back(e);
  }
  auto vertex_on = [&](std::size_t a, std::size_t b) { return edge_vertex[topo.edges.find(edge_key(a, b))]; };
  // A face of m corners becomes m quads.
  out.faces.reserve(cage.faces.corner_count(), 4 * cage.faces.corner_count());
  const std::size_t first_face_point = out.verts.size();
  out.verts.insert(out.verts.end(), face_points.begin(), face_points.end());
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi) {
    const FaceList::Face f = cage.faces[fi];
    for (long i = 0; i < static_cast<long>(f.size()); ++i) {
      const std::size_t v = corner(f, i);
      // Starting at the old corner and going on along the side keeps the winding of the parent
      // face.
      out.faces.push_back({v, vertex_on(v, corner(f, i + 1)), first_face_point + fi, vertex_on(corner(f, i - 1), v)});
    }
  }
  for (const EdgeKey& c : cage.creases) {
    // A crease that matches no edge of the cage is dropped. The others pass on to both halves of
    // their edge, while border edges need no entry, as their single face makes them sharp again.
    const std::size_t i = topo.edges.find(c);
    if (i == EdgeTable::npos) continue;
    out.creases.insert(edge_key(c.a, edge_vertex[i]));
    out.creases.insert(edge_key(edge_vertex[i], c.b));
  }
  return out;
}

Result<FormPatches> form_cage_patches(const std::vector<Vec3>& verts, const std::vector<std::vector<Index>>& faces,
                                      const std::vector<IndexPair>& creases) {
  // Two subdivision steps multiply the vertices by about sixteen, and the edge table keys them in 32 bits.
  if (verts.size() > (std::size_t{1} << 27)) return fail("form cage is too large");
  FormCage cage;
  cage.verts = verts;
  std::size_t corners = 0;
  for (const auto& face : faces) corners += face.size();
  cage.faces.reserve(faces.size(), corners);
  std::vector<std::size_t> kept;
  for (const auto& face : faces) {
    kept.clear();
    for (Index i : face) {
      if (i >= verts.size()) return fail("form face uses a missing vertex");
      // Drops consecutive repeats, and the loop below those across the end: 5, 5, 7, 9, 5 becomes
      // 5, 7, 9.
      if (kept.empty() || kept.back() != i) kept.push_back(static_cast<std::size_t>(i));
    }
    while (kept.size() > 1 && kept.front() == kept.back()) kept.pop_back();
    // A face that collapses to a point or a line is left out without an error, though its indices
    // were still checked.
    if (kept.size() >= 3) cage.faces.push_back(kept);
  }
  if (cage.faces.empty()) return fail("form has no faces");
  // A vertex a face uses must be a finite point within the model's reach: the poles are made from it.
  using limits::kReach;
  for (const auto& f : cage.faces)
    for (std::size_t v : f)
      for (double x : verts[v])
        if (!std::isfinite(x) || std::abs(x) > kReach) return fail("form vertex is not a finite point within reach");
  for (const IndexPair& c : creases)
    if (c[0] < verts.size() && c[1] < verts.size() && c[0] != c[1])
      cage.creases.insert(edge_key(static_cast<std::size_t>(c[0]), static_cast<std::size_t>(c[1])));

  FormPatches out;
  // The irregularity test assumes quads, so it runs only when this finds none but quads.
  bool subdivide = std::any_of(cage.faces.begin(), cage.faces.end(), [](const auto& f) { return f.size() != 4; });
  if (!subdivide) {
    auto irregular = form_cage_irregular(cage);
    if (!irregular) return std::move(irregular).take_error();
    subdivide = *irregular;
  }
  if (subdivide) {
    // The first step makes every face a quad, but a quad may still join an irregular old vertex to
    // an irregular face point. The second separates them, leaving at most one irregular corner per
    // patch.
    for (int step = 0; step < 2; ++step) {
      auto next = form_subdivide_once(cage);
      if (!next) return std::move(next).take_error();
      cage = std::move(*next);
    }
    out.level = 2;
  }
  auto topo = build_form_edge_map(cage);
  if (!topo) return std::move(topo).take_error();
  // Moved to its final place before the tables are made, because they keep a reference to it.
  out.topo = std::move(*topo);
  PoleTables tables = pole_tables(cage, out.topo);
  reserve_large(out.patches, cage.faces.size());
  for (std::size_t fi = 0; fi < cage.faces.size(); ++fi)
    out.patches.push_back(form_patch_poles(cage.faces[fi], fi, tables));
  // The cage goes last, since the patches above are still built from its faces.
  out.cage = std::move(cage);
  return out;
}

}  // namespace korvel
