// What the kernel keeps for the rebuilds (the faces' volume shares, the bodies' measures, the fillets and chamfers
// built), pruned to the bodies that the states of the rebuild caches alive now hold: its memory follows what the
// caches keep, and nothing stays once they are empty.
#pragma once

#include <vector>

namespace korvel {

// Rebuild states whose bodies the kernel keeps its answers for (a RebuildCache).
class CachedBodies {
 public:
  // Appends the handles of the bodies its states hold.
  virtual void held_bodies(std::vector<int>& out) const = 0;

 protected:
  ~CachedBodies() = default;
};

// A cache enters when it is made and leaves before it goes.
void enter_cached_bodies(const CachedBodies* cache);
void leave_cached_bodies(const CachedBodies* cache);

// Forgets the face shares of every face but those of the bodies the caches alive now hold, the fillets and chamfers
// kept on every other body, and the measures kept of every body (they last one rebuild).
void prune_kernel_caches_to_cached_states();

// For the length of a rebuild, the body checks integrate each face of the bodies once, however many features leave
// it in place. At the end of the outermost rebuild (a derived part rebuilds inside its feature) the kernel's caches
// are pruned to what the rebuild caches keep, so an edit that starts from a kept state does not integrate its faces
// again; the rest is let go.
struct KernelCachesForRebuild {
  KernelCachesForRebuild();
  ~KernelCachesForRebuild();
  KernelCachesForRebuild(const KernelCachesForRebuild&) = delete;
  KernelCachesForRebuild& operator=(const KernelCachesForRebuild&) = delete;
};

}  // namespace korvel
