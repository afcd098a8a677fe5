// The form-surface table, bounded by dropping its oldest entries.
#include "kernel/form/form_table.h"

#include <utility>

namespace korvel::kernel {

void FormTable::put(const Handle(Geom_Surface)& surface, FormSurfaceInfo info) {
  if (surface.IsNull()) return;
  std::lock_guard lock(mutex_);
  auto [it, inserted] = entries_.try_emplace(surface.get(), std::move(info));
  // A second handle for the same surface would let its first eviction erase the entry while the
  // later handle stayed queued.
  if (!inserted) return;
  order_.push_back(surface);
  while (order_.size() > kMaxEntries) {
    // Erase before the pop, which may release the last reference and free the address used as key.
    entries_.erase(order_.front().get());
    order_.pop_front();
  }
}

bool FormTable::find(const Geom_Surface* surface, FormSurfaceInfo* out) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(surface);
  if (it == entries_.end()) return false;
  // Copied under the lock, since a later put may evict the entry.
  if (out != nullptr) *out = it->second;
  return true;
}

bool FormTable::empty() {
  std::lock_guard lock(mutex_);
  return entries_.empty() && !patch_surfaces_made_.load(std::memory_order_relaxed);
}

}  // namespace korvel::kernel
