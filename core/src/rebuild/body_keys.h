// Stable body keys: names that follow a body through a feature by handle, by position, or from the feature's id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// Keys for the bodies after one feature. A body whose handle was there before keeps that
// body's key; a body standing where an old body vanished inherits its key; any other body is
// named after the feature: id, id#2, id#3 ... skipping keys already held.
std::vector<std::string> update_body_keys(std::string_view feature_id, const std::vector<int32_t>& old_handles,
                                          const std::vector<std::string>& old_keys,
                                          const std::vector<int32_t>& new_handles);

// Fills every empty entry, in body order, with the next free name of the feature.
void assign_new_body_keys(std::string_view feature_id, std::vector<std::optional<std::string>>& keys);

}  // namespace korvel
