// The display meshes kept per shape and deflection.
#include "kernel/mesh/mesh_cache.h"

#include <climits>
#include <functional>
#include <iterator>

#include "kernel/mesh/shape_bytes.h"

namespace korvel::kernel {

namespace {
// The cache's own bookkeeping per entry.
constexpr double kEntryBytes = 256;
}  // namespace

// Multiplying before each xor makes the result depend on which field a value sits in. Keys that
// still collide are told apart by Key's equality.
std::size_t MeshCache::KeyHash::operator()(const Key& k) const {
  std::size_t h = std::hash<const void*>()(k.tshape);
  for (std::size_t v : {k.location, static_cast<std::size_t>(k.orientation), std::hash<double>()(k.linear),
                        std::hash<double>()(k.angular)})
    h = h * 1000003u ^ v;
  return h;
}

// drop() rebuilds the key from the entry, so it may depend on nothing that the entry does not
// hold.
MeshCache::Key MeshCache::key_of(const TopoDS_Shape& s, double linear, double angular) {
  return {s.TShape().get(), static_cast<std::size_t>(s.Location().HashCode(INT_MAX)), static_cast<int>(s.Orientation()),
          linear, angular};
}

bool MeshCache::find(const TopoDS_Shape& s, double linear, double angular, std::vector<std::uint8_t>& out) {
  std::lock_guard lock(mutex_);
  const auto it = index_.find(key_of(s, linear, angular));
  // The location's hash may collide: the held shape decides.
  if (it == index_.end() || !it->second->shape.IsEqual(s)) {
    ++misses_;
    return false;
  }
  // Moves the entry to the recently used end; splice keeps list iterators valid, so index_ needs
  // no update.
  order_.splice(order_.end(), order_, it->second);
  out = it->second->blob;
  ++hits_;
  return true;
}

void MeshCache::store(const TopoDS_Shape& s, double linear, double angular, const std::uint8_t* blob,
                      std::size_t size) {
  // Measured before locking, so other threads do not wait while a large shape is walked.
  const double bytes = kEntryBytes + static_cast<double>(size) + shape_bytes(s);
  std::lock_guard lock(mutex_);
  // The limit starts at 0, so nothing is kept until set_limit raises it.
  if (bytes > limit_) return;
  const Key key = key_of(s, linear, angular);
  // Also removes another shape's entry whose key collides with this one.
  if (const auto it = index_.find(key); it != index_.end()) drop(it->second);
  order_.push_back(Entry{s, linear, angular, std::vector<std::uint8_t>(blob, blob + size), bytes});
  index_[key] = std::prev(order_.end());
  used_ += bytes;
  trim();
}

void MeshCache::set_limit(double bytes) {
  std::lock_guard lock(mutex_);
  limit_ = bytes;
  trim();
}

// The hit and miss counters run on.
void MeshCache::clear() {
  std::lock_guard lock(mutex_);
  index_.clear();
  order_.clear();
  used_ = 0;
}

void MeshCache::stats(double out[4]) {
  std::lock_guard lock(mutex_);
  out[0] = static_cast<double>(order_.size());
  out[1] = used_;
  out[2] = static_cast<double>(hits_);
  out[3] = static_cast<double>(misses_);
}

void MeshCache::drop(std::list<Entry>::iterator it) {
  used_ -= it->bytes;
  // The key is read from the entry, so this must come before the list erases it.
  index_.erase(key_of(it->shape, it->linear, it->angular));
  order_.erase(it);
}

// The caller holds mutex_. With a limit of 1000 and entries of 400, 400 and 300, the first goes
// and 700 remain.
void MeshCache::trim() {
  while (used_ > limit_ && !order_.empty()) drop(order_.begin());
}

}  // namespace korvel::kernel
