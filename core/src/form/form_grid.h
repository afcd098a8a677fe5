// Patches that join with first-order continuity gathered into rectangular grids, one face each.
#pragma once

#include <optional>
#include <vector>

#include "form/form_cage.h"
#include "occt/form.h"

namespace korvel {

// A patch placed in a grid: its face's corner `orientation` at the cell's origin, u towards the next corner.
struct FormCell {
  std::size_t patch = 0;
  int orientation = 0;
  bool operator==(const FormCell&) const = default;
};

// The neighbouring cell across one side (0 = +u, 1 = +v, 2 = -u, 3 = -v): none across a sharp edge, a
// neighbour wound the other way, or a join that is not smooth within the tolerance.
std::optional<FormCell> form_patch_neighbour(const FormPatches& form, const FormCell& cell, int direction,
                                             double tolerance);

// The tolerance within which two patches count as joining smoothly: 1e-7 of the poles' size, at least 1e-7.
double form_merge_tolerance(const FormPatches& form);

// The grids in the order they were started, each patch in exactly one.
std::vector<FormPatch> form_grids(const FormPatches& form);

}  // namespace korvel
