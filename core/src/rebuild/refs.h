// Finding picked model references (work planes, work axes, projected sketch entities) again on the new bodies.
#pragma once

#include <optional>
#include <vector>

#include "model/document.h"
#include "occt/shape_handle.h"
#include "rebuild/summary.h"

namespace korvel {

// The references a feature carries, in the feature's own order: a work plane's base and hinge,
// a work axis's refs, a sketch's linked entities that have a model source. Empty for any other kind.
std::vector<std::optional<GeoSrc>> feature_references(const Kind& kind);

// One entry per reference: its current geometry, or null when it is gone or not a model reference.
std::vector<RefEntry> refind_references(const std::vector<std::optional<GeoSrc>>& refs,
                                        const std::vector<ShapeHandle>& bodies, double search_distance);

// The sought reference, or nothing when it names no body, no point or an unknown element.
RefEntry refind_reference(const std::optional<GeoSrc>& ref, const std::vector<ShapeHandle>& bodies,
                          double search_distance);

}  // namespace korvel
