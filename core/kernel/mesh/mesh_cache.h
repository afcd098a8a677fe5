// Display meshes kept per shape and deflection, least recently used first out, bounded in bytes.
#pragma once

#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace korvel::kernel {

class MeshCache {
 public:
  // Copies the blob kept for the shape at these deflections into out; false when none is kept.
  bool find(const TopoDS_Shape& s, double linear, double angular, std::vector<std::uint8_t>& out);
  // Keeps a copy of the blob, unless it alone is larger than the limit; the least recently used go past it.
  void store(const TopoDS_Shape& s, double linear, double angular, const std::uint8_t* blob, std::size_t size);
  void set_limit(double bytes);
  void clear();
  // Entries, bytes held, hits and misses so far.
  void stats(double out[4]);

 private:
  // One cached mesh: the shape is held so that its identity stays its own while the entry lives.
  struct Entry {
    TopoDS_Shape shape;
    double linear, angular;
    std::vector<std::uint8_t> blob;
    double bytes;
  };
  struct Key {
    const void* tshape;
    std::size_t location;
    int orientation;
    double linear, angular;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  static Key key_of(const TopoDS_Shape& s, double linear, double angular);
  void drop(std::list<Entry>::iterator it);
  void trim();

  std::mutex mutex_;
  // Least recently used first; the map points into the list.
  std::list<Entry> order_;
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
  double used_ = 0, limit_ = 0;
  std::size_t hits_ = 0, misses_ = 0;
};

}  // namespace korvel::kernel
