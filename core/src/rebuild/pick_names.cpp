// The names the picks resolved to, by feature, list, point and direction.
#include "rebuild/pick_names.h"

#include <cstring>

namespace korvel {

std::string PickNames::key(const std::string& feature, const char* list, const Vec3& p, const Vec3& d) {
  // The numbers' exact bits: a pick whose point was rewritten is another pick.
  std::string k = feature;
  k += '\n';
  k += list;
  k += '\n';
  char bits[6 * sizeof(double)];
  std::memcpy(bits, p.data(), 3 * sizeof(double));
  std::memcpy(bits + 3 * sizeof(double), d.data(), 3 * sizeof(double));
  k.append(bits, sizeof bits);
  return k;
}

std::optional<std::string> PickNames::recall(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = names_.find(key);
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

void PickNames::remember(const std::string& key, const std::string& name) {
  if (name.empty()) return;
  std::lock_guard lock(mutex_);
  auto [it, added] = names_.insert_or_assign(key, name);
  if (!added) return;
  order_.push_back(key);
  while (order_.size() > limit_) {
    names_.erase(order_.front());
    order_.pop_front();
  }
}

void PickNames::clear() {
  std::lock_guard lock(mutex_);
  names_.clear();
  order_.clear();
}

std::size_t PickNames::size() const {
  std::lock_guard lock(mutex_);
  return names_.size();
}

PickNames& process_pick_names() {
  static PickNames names;
  return names;
}

}  // namespace korvel
