// Borrowed lists of owned shape handles, and their flattening into the id arrays of the flat interface.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "occt/shape_handle.h"

namespace korvel {

// Handles that a binding only reads; their owners stay with the caller.
using BodyRefs = std::vector<std::reference_wrapper<const ShapeHandle>>;

inline std::vector<int> handle_ids(std::span<const ShapeHandle> bodies) {
  std::vector<int> ids;
  ids.reserve(bodies.size());
  for (const ShapeHandle& b : bodies) ids.push_back(b.raw());
  return ids;
}

inline std::vector<int> handle_ids(const BodyRefs& bodies) {
  std::vector<int> ids;
  ids.reserve(bodies.size());
  for (const ShapeHandle& b : bodies) ids.push_back(b.raw());
  return ids;
}

}  // namespace korvel
