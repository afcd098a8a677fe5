// Body keys, derived after every evaluated feature from the handles before and after it.
#include "rebuild/body_keys.h"

#include <unordered_map>
#include <unordered_set>

namespace korvel {

// Carries body names across one feature in three passes: by equal handle, then by equal position,
// and last by a fresh name built from the feature id. update_body_keys runs the first two and
// leaves unmatched entries empty for assign_new_body_keys to fill. The old handles and old keys
// must run in parallel.
void assign_new_body_keys(std::string_view feature_id, std::vector<std::optional<std::string>>& keys) {
  std::unordered_set<std::string> in_use;
  for (const auto& k : keys)
    if (k) in_use.insert(*k);
  uint32_t counter = 0;
  for (auto& k : keys) {
    if (k) continue;
    for (;;) {
      const uint32_t c = counter++;
      std::string candidate(feature_id);
      // The suffix is one more than c, so c = 1 gives id#2.
      if (c != 0) candidate += "#" + std::to_string(static_cast<uint64_t>(c) + 1);
      if (!in_use.count(candidate)) {
        k = std::move(candidate);
        break;
      }
    }
  }
}

std::vector<std::string> update_body_keys(std::string_view feature_id, const std::vector<int32_t>& old_handles,
                                          const std::vector<std::string>& old_keys,
                                          const std::vector<int32_t>& new_handles) {
  const size_t m = old_handles.size();
  std::unordered_map<int32_t, size_t> first_position;
  // Walking backwards lets the lowest position win when a handle occurs twice.
  for (size_t k = m; k-- > 0;) first_position[old_handles[k]] = k;

  std::vector<bool> taken(m, false);
  std::vector<std::optional<std::string>> keys(new_handles.size());
  for (size_t j = 0; j < new_handles.size(); ++j) {
    const auto it = first_position.find(new_handles[j]);
    if (it == first_position.end()) continue;
    keys[j] = old_keys[it->second];
    taken[it->second] = true;
  }
  for (size_t j = 0; j < new_handles.size() && j < m; ++j) {
    // A key already carried off by handle is not given out again: from handles 5, 6 to 6, 9, the 9
    // gets a new name.
    if (keys[j] || taken[j]) continue;
    taken[j] = true;
    keys[j] = old_keys[j];
  }
  assign_new_body_keys(feature_id, keys);

  std::vector<std::string> out;
  out.reserve(keys.size());
  for (auto& k : keys) out.push_back(std::move(*k));
  return out;
}

}  // namespace korvel
