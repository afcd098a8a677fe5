// A form's control cage, its edge topology and vertex classes, one Catmull-Clark step, and the bicubic
// patches of approximate Catmull-Clark subdivision, one per quad.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/result.h"
#include "model/records.h"

namespace korvel {

// An unordered vertex pair, smaller index first.
struct EdgeKey {
  std::size_t a = 0, b = 0;
  bool operator==(const EdgeKey&) const = default;
  auto operator<=>(const EdgeKey&) const = default;
};
inline EdgeKey edge_key(std::size_t x, std::size_t y) { return x < y ? EdgeKey{x, y} : EdgeKey{y, x}; }

struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& k) const noexcept {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.a) * 0x9E3779B97F4A7C15ull ^ k.b);
  }
};
using EdgeSet = std::unordered_set<EdgeKey, EdgeKeyHash>;

struct FormCage {
  std::vector<Vec3> verts;
  std::vector<std::vector<std::size_t>> faces;  // every face of at least three corners
  EdgeSet creases;
};

enum class VertexClass : std::uint8_t { smooth, curve, corner };

struct FormTopology {
  std::unordered_map<EdgeKey, std::vector<std::size_t>, EdgeKeyHash> edges;  // faces on each side, in face order
  std::vector<std::vector<std::size_t>> vertex_faces;  // per vertex, a face for each of its corners
  EdgeSet sharp;                                       // open edges and the creases that are cage edges
  std::vector<VertexClass> classes;
  std::vector<std::array<std::size_t, 2>> curve_ends;  // the two sharp neighbours of a curve vertex
};

Result<FormTopology> build_form_edge_map(const FormCage& cage);
std::vector<std::size_t> form_vertex_neighbours(const FormCage& cage, const FormTopology& topo, std::size_t v);
std::size_t form_vertex_sector(const FormCage& cage, const FormTopology& topo, std::size_t face, std::size_t v);
// How many faces the vertex counts as for a patch of this face; 4 where the patch is regular.
std::size_t form_effective_valence(const FormCage& cage, const FormTopology& topo, std::size_t face, std::size_t v);
Result<bool> form_cage_irregular(const FormCage& cage);
Result<FormCage> form_subdivide_once(const FormCage& cage);

// 16 poles, P(i, j) at 4i + j; i runs from the face's first corner towards its second, j towards its last.
using PatchPoles = std::array<Vec3, 16>;

struct FormPatches {
  FormCage cage;  // every face a quad
  FormTopology topo;
  std::vector<PatchPoles> patches;  // patch k belongs to face k
  int level = 0;                    // Catmull-Clark steps taken first: 0 or 2
};

// The cage cleaned, subdivided where it must be, and its patches; the cage's faults as plain texts.
Result<FormPatches> form_cage_patches(const std::vector<Vec3>& verts, const std::vector<std::vector<Index>>& faces,
                                      const std::vector<IndexPair>& creases);

}  // namespace korvel
