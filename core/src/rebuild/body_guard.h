// The check on a body an arm is about to report, where OpenCASCADE can make a wrong one without a word
// (offsets, sewing): its checker finds the body sound, and every solid in it holds material with its faces
// pointing outwards. A surface body is checked for soundness alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "occt/shape_handle.h"

namespace korvel {

// What a feature fails with when its body is not sound, in the feature's own words.
struct BodyFaults {
  const char* not_valid;
  const char* inside_out;
  const char* no_volume;
};

inline constexpr BodyFaults kShellFaults{
    "shell failed - the wall made a body that is not valid (try another wall thickness)",
    "shell failed - the wall turned the body inside out (use a thinner wall)",
    "shell failed - the wall left no material (use a thinner wall)"};
inline constexpr BodyFaults kFilletFaults{"fillet failed (radius too large?)", "fillet failed (radius too large?)",
                                          "fillet failed (radius too large?)"};
inline constexpr BodyFaults kChamferFaults{"chamfer failed (distance too large?)",
                                           "chamfer failed (distance too large?)",
                                           "chamfer failed (distance too large?)"};
inline constexpr BodyFaults kThickenFaults{"thicken failed - the result is not a valid body (try another distance)",
                                           "thicken failed - the result is inside out (use a smaller distance)",
                                           "thicken failed - the result has no volume (try another distance)"};
inline constexpr BodyFaults kStitchFaults{
    "stitch failed - the sewn body is not valid (try another tolerance)",
    "stitch failed - the sewn solid is inside out (check that the surfaces meet edge to edge)",
    "stitch failed - the sewn solid has no volume (the surfaces lie on one another)"};
inline constexpr BodyFaults kFormFaults{"form failed - the body is not valid (check the cage for faces that cross)",
                                        "form failed - the body is inside out (check the cage for faces that cross)",
                                        "form has no volume"};
inline constexpr BodyFaults kMeshSolidFaults{"mesh to solid failed - the solid is not valid (use Repair)",
                                             "mesh to solid failed - the solid is inside out (use Repair)",
                                             "mesh to solid failed - the mesh encloses no volume"};

// Success when the body is sound, else the text of the first fault found.
Result<void> check_body(const ShapeHandle& body, const BodyFaults& faults);

// The body an arm made when it is sound; otherwise the fault's text, and the body is released.
Result<ShapeHandle> sound_body(Result<ShapeHandle> made, const BodyFaults& faults);

// What a feature that turns solids into solids fails with when its body holds more: a shell or face outside any
// solid (the export reads it back as an open shell, no solid), or a void inside a solid that nobody asked for.
struct SolidFaults {
  const char* open;
  const char* hidden_void;
};

inline constexpr SolidFaults kShellSolidFaults{
    "shell failed - the wall left an open shell, not a solid (try another wall thickness)",
    "shell failed - the wall left a hidden hollow inside the body (try another wall thickness)"};

inline constexpr SolidFaults kThickenSolidFaults{
    "thicken failed - the result is an open skin, not a solid (try another distance)",
    "thicken failed - the result holds a hollow the body did not have (try another distance)"};

// Success when the body is solids alone with no more voids than `voids` (those of its input, and the one a shell
// closed all round makes); else the fault's text, and the body is released.
Result<ShapeHandle> solids_only(Result<ShapeHandle> made, int voids, const SolidFaults& faults);

// The bodies as a feature found them: their handles and how many solids each held.
struct BodiesBefore {
  std::vector<std::int32_t> handles;
  std::vector<int> solids;
};
BodiesBefore bodies_before(const std::vector<ShapeHandle>& bodies);

// Every body the feature made or replaced holds something (a feature that takes material away may take all of it,
// leaving the body empty), a body that held solids still does, and every solid holds material with its faces
// pointing outwards: a body of no volume is never reported built, whichever operation made it. Otherwise the text
// "<what> failed - ..." of the first fault.
Result<void> check_left_bodies(const BodiesBefore& before, const std::vector<ShapeHandle>& bodies,
                               std::string_view what, bool may_empty);

// The word a feature kind's failure texts start with ("pattern" for the three patterns, ...).
std::string failure_word(std::string_view kind_tag);

}  // namespace korvel
