// The binding of the freeform body: patch grids flattened into the kernel layer's arrays.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/result.h"
#include "occt/shape_handle.h"

namespace korvel {

// One grid of bicubic spans: u and v spans (at least 1), (3u + 1)(3v + 1) poles with the u index outer
// (pole (i, j) at i·(3v + 1) + j), and 2u + 2v sharp flags for the border spans, in the order of the spans
// of u = 0, of u = u, of v = 0, of v = v.
struct FormPatch {
  std::uint32_t u = 1, v = 1;
  std::vector<std::array<double, 3>> poles;
  std::vector<bool> flags;
  std::uint32_t origin = 0;  // the cage patch the grid was started from: its face is named after it
};

std::vector<std::int32_t> collect_form_dims(const std::vector<FormPatch>& patches);
std::vector<double> flatten_form_poles(const std::vector<FormPatch>& patches);
std::vector<std::uint8_t> collect_form_span_flags(const std::vector<FormPatch>& patches);

// The sewn body of the patches: a solid when they close. A patch whose pole or flag count does not match
// its spans is refused before the kernel layer is entered.
Result<ShapeHandle> make_form_solid(const std::vector<FormPatch>& patches, double tolerance);
// The same, letting the patches' poles go while the kernel layer works: a large form's memory is reused.
Result<ShapeHandle> make_form_solid(std::vector<FormPatch>&& patches, double tolerance);

}  // namespace korvel
