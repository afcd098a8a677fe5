// The checks a triangle mesh passes before it reaches any modelling: counts, arrays, finite
// coordinates and indices within the vertex list. Plain C++, so the core runs them before the call too.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace korvel::kernel {

// The first fault of the mesh as a text for the user, or an empty text when it can be read safely.
inline std::string mesh_input_fault(long nverts, const float* positions, long ntris, const std::uint32_t* indices) {
  if (nverts < 0 || ntris < 0) return "mesh has a negative vertex or triangle count";
  if ((nverts > 0 && positions == nullptr) || (ntris > 0 && indices == nullptr)) return "mesh arrays are missing";
  for (long i = 0; i < 3 * nverts; ++i) {
    if (!std::isfinite(positions[i]))
      return "mesh vertex " + std::to_string(i / 3) + " has a coordinate that is not a finite number";
  }
  for (long i = 0; i < 3 * ntris; ++i) {
    if (indices[i] >= static_cast<std::uint64_t>(nverts))
      return "mesh triangle " + std::to_string(i / 3) + " uses vertex " + std::to_string(indices[i]) +
             " but the mesh has " + std::to_string(nverts) + " vertices";
  }
  return {};
}

}  // namespace korvel::kernel
