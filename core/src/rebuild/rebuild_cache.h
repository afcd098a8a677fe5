// The rebuild states kept between rebuilds: after each feature, keyed by the exact text of the features up
// to it and by what else decides their result, so a rebuild starts from the longest prefix already built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/document.h"
#include "rebuild/kernel_caches.h"
#include "rebuild/rebuild.h"
#include "rebuild/state.h"

namespace korvel {

class DeriveSession;

// Everything the loop needs to go on after a feature as if it had run every feature before: the state's
// shapes (handles of their own), sketches, tools, keys and statuses, and the files read so far with their
// times. Sketches are kept by the position of the feature that holds their curves, so a rebuild of another
// document with the same features before that point finds them in its own document.
struct RebuildSnapshot {
  struct Sketch2d {
    std::size_t feature = 0;
    PlaneDef plane;
  };
  std::vector<ShapeHandle> bodies;
  std::vector<std::string> keys;
  std::unordered_map<std::string, Sketch2d> sketches;
  std::unordered_map<std::string, std::size_t> sketches3d;
  std::unordered_map<std::string, ToolEntry> tools;
  std::unordered_map<std::string, MovedSketch> moved;
  DeriveReach reach;
  SheetState sheet;  // its pieces' solids as handles of their own
  std::optional<size_t> sheet_body;
  std::vector<FeatureStatus> statuses;
  std::vector<FileStamp> files;
  double bytes = 0;
  std::size_t handles = 0;
};

struct RebuildCacheStats {
  std::size_t states = 0;
  std::size_t handles = 0;  // registry handles the kept states hold
  double bytes = 0;         // their estimated memory
  std::size_t hits = 0;     // rebuilds that started after at least one feature
  std::size_t features_reused = 0;
};

// Bounded by an estimate of the memory its shapes hold, and by recency: a state that none of the last
// `rebuilds` rebuilds used or made goes first. Safe to use from several rebuilds at once; a kept state is
// never changed, and a rebuild goes on with handles of its own.
class RebuildCache final : public CachedBodies {
 public:
  explicit RebuildCache(double limit_bytes, std::size_t rebuilds = 8);
  ~RebuildCache();
  RebuildCache(const RebuildCache&) = delete;
  RebuildCache& operator=(const RebuildCache&) = delete;

  RebuildCacheStats stats() const;
  std::size_t handles() const { return stats().handles; }
  void clear();
  void set_limit(double limit_bytes);

  // One rebuild's use of the cache.
  class Run {
   public:
    // Sets up the state, keys, statuses and session of the longest kept prefix of the document whose
    // files still have their times; returns how many features it covers (0: start from nothing).
    std::size_t restore(RebuildState& state, std::vector<std::string>& keys, std::vector<FeatureStatus>& statuses,
                        DeriveSession& session);
    // Keeps the state after the first `count` features, unless a kernel entry of this rebuild ran past the
    // time limit, which makes everything after it depend on the clock.
    void keep(std::size_t count, const RebuildState& state, const std::vector<std::string>& keys,
              const std::vector<FeatureStatus>& statuses, const std::vector<FileStamp>& files);

   private:
    friend class RebuildCache;
    Run(RebuildCache& cache, const Document& doc, std::uint64_t serial);
    std::unique_ptr<RebuildSnapshot> take_snapshot(const RebuildState& state) const;
    RebuildCache& cache_;
    const Document* doc_;
    std::uint64_t meshes_hash_;  // taken once per rebuild, not at every feature kept
    std::uint64_t serial_;
    std::uint64_t overruns_at_start_;
    bool stopped_ = false;
    std::unordered_map<int, double> memory_;  // estimates by handle id; ids are never reused
  };
  Run begin(const Document& doc);
  // Appends the handles of the bodies its states hold; the kernel's caches keep what it works out for them
  // (kernel_caches.h).
  void held_bodies(std::vector<int>& out) const override;

 private:
  struct Node;
  struct Root;
  // The node of the document's first `count` features under the root of its meshes (their hash first).
  Node* walk(const Document& doc, std::uint64_t meshes_hash, std::size_t count, bool create);
  void prune(Node* node);
  void trim();

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Root>> roots_;
  std::vector<Node*> kept_;  // nodes holding a state
  double limit_;
  double bytes_ = 0;
  std::size_t rebuilds_;
  std::uint64_t serial_ = 0;
  std::uint64_t tick_ = 0;
  std::size_t hits_ = 0, features_reused_ = 0;
};

// Rebuilds a command's document (depth 0) through the cache.
RebuildOutput rebuild_document_cached(const Document& doc, RebuildCache& cache, OverranFeatures overran = {});

// The setting KORVEL_REBUILD_CACHE_MB (environment) in bytes: megabytes, default 512, 0 keeps nothing; a value
// that is not a number of megabytes is reported on standard error and the default used.
double rebuild_cache_setting();

// The process's cache, where the `rebuild` command runs. KORVEL_REBUILD_CACHE_MB bounds it together with the
// display meshes kept per shape (default 512; 0 keeps nothing): three quarters for states, a quarter for meshes.
RebuildCache& process_rebuild_cache();

}  // namespace korvel
