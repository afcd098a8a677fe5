// The display tessellation of one shape into a mesh blob, for the kernel's own callers.
#pragma once

#include <TopoDS_Shape.hxx>

#include <cstddef>
#include <cstdint>

namespace korvel::kernel {

// Writes the blob into a buffer allocated with malloc; false when the time limit broke the meshing off.
bool tessellate_blob(const TopoDS_Shape& shape, double linear, double angular, std::uint8_t** out,
                     std::size_t* out_len);

// The blob of a registered shape whose display mesh is known (at these deflections where it depends on them),
// written at once; false when it has none.
bool known_blob(int shape, double linear, double angular, std::uint8_t** out, std::size_t* out_len);

}  // namespace korvel::kernel
