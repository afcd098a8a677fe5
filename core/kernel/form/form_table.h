// The form-surface table: every freeform patch surface the layer made, by identity, with its span counts and the
// sharp flags of its border spans.
#pragma once

#include <Geom_Surface.hxx>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace korvel::kernel {

// A registered patch surface: its span counts and one sharp flag per boundary span (the nv spans
// of u = 0, of u = nu, then the nu spans of v = 0, of v = nv).
struct FormSurfaceInfo {
  int nu = 0;
  int nv = 0;
  std::vector<std::uint8_t> flags;
};

class FormTable {
 public:
  // Registers a surface by identity; an existing entry stays as it is. Beyond 30000 entries the oldest are
  // dropped first.
  void put(const Handle(Geom_Surface)& surface, FormSurfaceInfo info);
  // The entry of the surface, copied to out when given; false when it has none.
  bool find(const Geom_Surface* surface, FormSurfaceInfo* out);
  // True when no surface is registered and no patch surface (which carries its own entry) was ever made.
  bool empty();
  void note_patch_surface_made() { patch_surfaces_made_.store(true, std::memory_order_relaxed); }

 private:
  static constexpr std::size_t kMaxEntries = 30000;
  std::mutex mutex_;
  // Keyed by the surface object itself; the order list holds the references that keep keys alive.
  std::unordered_map<const Geom_Surface*, FormSurfaceInfo> entries_;
  std::deque<Handle(Geom_Surface)> order_;
  std::atomic<bool> patch_surfaces_made_{false};
};

}  // namespace korvel::kernel
