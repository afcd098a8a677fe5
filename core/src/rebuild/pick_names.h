// The names the picks of the features resolved to, kept by the worker between rebuilds, so a pick whose
// stored point no longer lies on its element finds the element with that name after an earlier edit.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "geom/plane.h"

namespace korvel {

// Bounded by count: the oldest pick goes first. Safe to use from several rebuilds at once.
class PickNames {
 public:
  explicit PickNames(std::size_t limit = 1 << 16) : limit_(limit) {}

  // The pick of a feature as it is stored: the feature, which list of picks, the point and the direction.
  static std::string key(const std::string& feature, const char* list, const Vec3& p, const Vec3& d);

  std::optional<std::string> recall(const std::string& key) const;
  void remember(const std::string& key, const std::string& name);
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::size_t limit_;
  std::unordered_map<std::string, std::string> names_;
  std::deque<std::string> order_;
};

// The names this process keeps.
PickNames& process_pick_names();

}  // namespace korvel
