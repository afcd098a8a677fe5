// Display meshes kept per shape and deflection, so a body that comes out of a rebuild unchanged is not
// meshed again; and the size estimate of a shape that bounds this and the rebuild caches.
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "kernel/mesh/tessellate.h"
#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"

namespace korvel::kernel {

namespace {

// Per-item sizes of OpenCASCADE's records, rounded up.
constexpr double kVertexBytes = 160, kEdgeBytes = 480, kFaceBytes = 640, kPoleBytes = 32, kKnotBytes = 16;
// The cache's own bookkeeping per entry.
constexpr double kEntryBytes = 256;

double surface_bytes(const TopoDS_Face& face) {
  TopLoc_Location loc;
  const Handle(Geom_Surface)& s = BRep_Tool::Surface(face, loc);
  if (auto b = Handle(Geom_BSplineSurface)::DownCast(s))
    return kPoleBytes * b->NbUPoles() * b->NbVPoles() + kKnotBytes * (b->NbUKnots() + b->NbVKnots());
  if (auto b = Handle(Geom_BezierSurface)::DownCast(s)) return kPoleBytes * b->NbUPoles() * b->NbVPoles();
  return 0;
}

double curve_bytes(const TopoDS_Edge& edge) {
  double first, last;
  const Handle(Geom_Curve) c = BRep_Tool::Curve(edge, first, last);
  if (auto b = Handle(Geom_BSplineCurve)::DownCast(c)) return kPoleBytes * b->NbPoles() + kKnotBytes * b->NbKnots();
  return 0;
}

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
  std::size_t operator()(const Key& k) const {
    std::size_t h = std::hash<const void*>()(k.tshape);
    for (std::size_t v : {k.location, static_cast<std::size_t>(k.orientation), std::hash<double>()(k.linear),
                          std::hash<double>()(k.angular)})
      h = h * 1000003u ^ v;
    return h;
  }
};

Key key_of(const TopoDS_Shape& s, double linear, double angular) {
  return {s.TShape().get(), static_cast<std::size_t>(s.Location().HashCode(INT_MAX)), static_cast<int>(s.Orientation()),
          linear, angular};
}

// Least recently used first; the map points into the list.
class MeshCache {
 public:
  bool find(const TopoDS_Shape& s, double linear, double angular, std::vector<std::uint8_t>& out) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key_of(s, linear, angular));
    // The location's hash may collide: the held shape decides.
    if (it == index_.end() || !it->second->shape.IsEqual(s)) {
      ++misses_;
      return false;
    }
    order_.splice(order_.end(), order_, it->second);
    out = it->second->blob;
    ++hits_;
    return true;
  }

  void store(const TopoDS_Shape& s, double linear, double angular, const std::uint8_t* blob, std::size_t size) {
    const double bytes = kEntryBytes + static_cast<double>(size) + shape_bytes(s);
    std::lock_guard lock(mutex_);
    if (bytes > limit_) return;
    const Key key = key_of(s, linear, angular);
    if (const auto it = index_.find(key); it != index_.end()) drop(it->second);
    order_.push_back(Entry{s, linear, angular, std::vector<std::uint8_t>(blob, blob + size), bytes});
    index_[key] = std::prev(order_.end());
    used_ += bytes;
    trim();
  }

  void set_limit(double bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
    trim();
  }

  void clear() {
    std::lock_guard lock(mutex_);
    index_.clear();
    order_.clear();
    used_ = 0;
  }

  void stats(double out[4]) {
    std::lock_guard lock(mutex_);
    out[0] = static_cast<double>(order_.size());
    out[1] = used_;
    out[2] = static_cast<double>(hits_);
    out[3] = static_cast<double>(misses_);
  }

 private:
  void drop(std::list<Entry>::iterator it) {
    used_ -= it->bytes;
    index_.erase(key_of(it->shape, it->linear, it->angular));
    order_.erase(it);
  }
  void trim() {
    while (used_ > limit_ && !order_.empty()) drop(order_.begin());
  }

  std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
  double used_ = 0, limit_ = 0;
  std::size_t hits_ = 0, misses_ = 0;
};

MeshCache& mesh_cache() {
  static MeshCache cache;
  return cache;
}

}  // namespace

double shape_bytes(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return 0;
  TopTools_IndexedMapOfShape faces, edges, vertices;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
  double bytes = kVertexBytes * vertices.Extent();
  for (int i = 1; i <= faces.Extent(); ++i) bytes += kFaceBytes + surface_bytes(TopoDS::Face(faces(i)));
  for (int i = 1; i <= edges.Extent(); ++i) bytes += kEdgeBytes + curve_bytes(TopoDS::Edge(edges(i)));
  return bytes;
}

}  // namespace korvel::kernel

using namespace korvel::kernel;

extern "C" int occt_tessellate_cached(int shape, double linear, double angular, std::uint8_t** out,
                                      std::size_t* out_len) {
  return guarded(0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return 0;
    // Written from what is known at once: keeping it would only push other meshes out.
    if (known_blob(shape, linear, angular, out, out_len)) return 1;
    std::vector<std::uint8_t> kept;
    if (mesh_cache().find(s, linear, angular, kept)) {
      auto* buffer = static_cast<std::uint8_t*>(std::malloc(kept.empty() ? 1 : kept.size()));
      if (buffer == nullptr) throw std::bad_alloc();
      if (!kept.empty()) std::memcpy(buffer, kept.data(), kept.size());
      *out = buffer;
      *out_len = kept.size();
      return 1;
    }
    // A mesh broken off by the time limit fails here and is never kept.
    if (!tessellate_blob(s, linear, angular, out, out_len)) return 0;
    mesh_cache().store(s, linear, angular, *out, *out_len);
    return 1;
  });
}

extern "C" void occt_set_mesh_cache_limit(double bytes) { mesh_cache().set_limit(bytes > 0 ? bytes : 0); }

extern "C" void occt_clear_mesh_cache() { mesh_cache().clear(); }

extern "C" void occt_mesh_cache_stats(double out[4]) { mesh_cache().stats(out); }

extern "C" double occt_shape_bytes(int shape) {
  return guarded(-1.0, [&] {
    TopoDS_Shape s;
    if (!registry_get(shape, s)) return -1.0;
    return shape_bytes(s);
  });
}
