// A form's control cage, its edge topology and vertex classes, one Catmull-Clark step, and the bicubic
// patches of approximate Catmull-Clark subdivision, one per quad.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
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

// A cage's faces, each a list of corner indices, kept one after another in one list: a cage of hundreds of
// thousands of faces is a few allocations, not one per face.
class FaceList {
 public:
  using Face = std::span<const std::size_t>;
  FaceList() = default;
  FaceList(std::initializer_list<std::initializer_list<std::size_t>> faces) {
    for (const auto& f : faces) push_back(f);
  }
  std::size_t size() const { return start_.size() - 1; }
  bool empty() const { return size() == 0; }
  Face operator[](std::size_t f) const { return {corners_.data() + start_[f], start_[f + 1] - start_[f]}; }
  void reserve(std::size_t faces, std::size_t corners) {
    start_.reserve(faces + 1);
    corners_.reserve(corners);
  }
  void push_back(Face face) {
    corners_.insert(corners_.end(), face.begin(), face.end());
    start_.push_back(corners_.size());
  }
  void push_back(std::initializer_list<std::size_t> face) { push_back(Face(face.begin(), face.size())); }
  std::size_t corner_count() const { return corners_.size(); }
  bool operator==(const FaceList&) const = default;

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Face;
    using reference = Face;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const FaceList* list, std::size_t f) : list_(list), f_(f) {}
    Face operator*() const { return (*list_)[f_]; }
    iterator& operator++() {
      ++f_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++f_;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    const FaceList* list_ = nullptr;
    std::size_t f_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  std::vector<std::size_t> corners_;
  std::vector<std::size_t> start_{0};
};

struct FormCage {
  std::vector<Vec3> verts;
  FaceList faces;  // every face of at least three corners
  EdgeSet creases;
};

enum class VertexClass : std::uint8_t { smooth, curve, corner };

// The cage's edges, each with the faces on its sides and whether it is sharp, found by key through a flat
// open-addressed index: building and asking cost no allocation per edge, which matters on cages of tens of
// thousands of faces.
class EdgeTable {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  struct Edge {
    EdgeKey key;
    std::array<std::size_t, 2> faces{};
    std::uint8_t count = 0;  // faces on its sides, in face order
    bool sharp = false;      // open, or a crease
    std::span<const std::size_t> sides() const { return {faces.data(), count}; }
  };

  void reserve(std::size_t edges);
  // The edge's index, added when it is new.
  std::size_t insert(const EdgeKey& key);
  // The edge's index, or npos when the cage has no such edge.
  std::size_t find(const EdgeKey& key) const;
  const Edge* get(const EdgeKey& key) const {
    const std::size_t i = find(key);
    return i == npos ? nullptr : &edges_[i];
  }
  std::size_t size() const { return edges_.size(); }
  Edge& operator[](std::size_t i) { return edges_[i]; }
  const Edge& operator[](std::size_t i) const { return edges_[i]; }
  auto begin() const { return edges_.begin(); }
  auto end() const { return edges_.end(); }

 private:
  std::size_t slot_of(const EdgeKey& key) const;
  void rehash(std::size_t slots);
  // A slot holds its edge's key beside the index, so a probe reads no edge it does not want.
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t index = 0;  // the edge's index + 1; 0 is an empty slot
  };
  static std::uint64_t packed(const EdgeKey& key) { return (static_cast<std::uint64_t>(key.a) << 32) | key.b; }
  std::vector<Edge> edges_;
  std::vector<Slot> slots_;
};

// Per vertex, a face for each of its corners, in face order: one flat list with offsets.
class VertexFaces {
 public:
  std::span<const std::size_t> operator[](std::size_t v) const {
    return {faces_.data() + offsets_[v], offsets_[v + 1] - offsets_[v]};
  }
  std::size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  void build(std::size_t vertices, const FaceList& faces);

 private:
  std::vector<std::size_t> offsets_;
  std::vector<std::size_t> faces_;
};

struct FormTopology {
  EdgeTable edges;
  VertexFaces vertex_faces;
  // Per face, the edge of each side (corner i to corner i + 1), so walks over faces need no lookup.
  std::vector<std::size_t> side_edges;
  std::vector<std::size_t> side_start;
  std::size_t side_edge(std::size_t face, std::size_t side) const { return side_edges[side_start[face] + side]; }
  std::vector<VertexClass> classes;
  std::vector<std::array<std::size_t, 2>> curve_ends;  // the two sharp neighbours of a curve vertex

  // Open edges and the creases that are cage edges.
  bool is_sharp(const EdgeKey& key) const {
    const EdgeTable::Edge* e = edges.get(key);
    return e != nullptr && e->sharp;
  }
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
