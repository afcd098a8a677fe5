// The feature kind reader: finds the tag among a feature's buffered pairs and reads that kind's record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json/value.h"
#include "common/result.h"
#include "model/kinds.h"

namespace korvel {

// Takes every pair of a feature but `id` and `suppressed`, in document order.
Result<Kind> deserialize_kind(Pairs&& pairs);

// The kind index named by a tag value (a text or an integer), or the tag's error.
Result<std::size_t> visit_kind_tag(const Value& tag);
// The kind index of a tag text (exact, case-sensitive), or the unknown-variant error.
Result<std::size_t> visit_kind_tag_str(std::string_view tag);
// The kind index of a non-negative integer tag, or the out-of-range error.
Result<std::size_t> visit_kind_tag_index(std::uint64_t tag);

}  // namespace korvel
