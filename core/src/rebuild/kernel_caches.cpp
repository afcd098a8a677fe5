// The kernel's caches pruned to the bodies of the rebuild caches alive now.
#include "rebuild/kernel_caches.h"

#include <algorithm>
#include <mutex>

#include "occt/bindings.h"
#include "occt/dressup.h"

namespace korvel {

namespace {

// The caches alive now, whose states' bodies keep the kernel's answers.
struct LiveCaches {
  std::mutex lock;
  std::vector<const CachedBodies*> caches;
};

// Never destroyed: a cache made static elsewhere may go after it at exit.
LiveCaches& live_caches() {
  static LiveCaches* const live = new LiveCaches;
  return *live;
}

// Rebuilds nest (a derived part rebuilds inside its feature): the outermost one prunes.
thread_local int rebuilds_keeping_caches = 0;

}  // namespace

void enter_cached_bodies(const CachedBodies* cache) {
  LiveCaches& live = live_caches();
  const std::lock_guard hold(live.lock);
  live.caches.push_back(cache);
}

void leave_cached_bodies(const CachedBodies* cache) {
  LiveCaches& live = live_caches();
  const std::lock_guard hold(live.lock);
  std::erase(live.caches, cache);
}

void prune_kernel_caches_to_cached_states() {
  std::vector<int> bodies;
  {
    LiveCaches& live = live_caches();
    const std::lock_guard hold(live.lock);
    for (const CachedBodies* cache : live.caches) cache->held_bodies(bodies);
  }
  // A state let go meanwhile leaves a handle the kernel no longer has, passed over there; ids are never reused.
  forget_body_measures();
  keep_face_shares_of(bodies);
  keep_blends_on(bodies);
}

KernelCachesForRebuild::KernelCachesForRebuild() { ++rebuilds_keeping_caches; }

KernelCachesForRebuild::~KernelCachesForRebuild() {
  if (--rebuilds_keeping_caches == 0) prune_kernel_caches_to_cached_states();
}

}  // namespace korvel
