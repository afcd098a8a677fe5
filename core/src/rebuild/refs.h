// Finding picked model references (work planes, work axes, projected sketch entities) again on the new bodies.
#pragma once

#include <optional>
#include <vector>

#include "common/result.h"
#include "model/document.h"
#include "occt/refs.h"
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

class PickNames;

// Where the picks of a feature come from, for the names they resolved to in earlier rebuilds (none: by
// point alone).
struct PickSource {
  std::string feature;
  PickNames* names = nullptr;
};

// A stored pick of an edge or face: its point and direction, the feature and the list it belongs to.
struct StoredPick {
  Vec3 p{};
  Vec3 d{};
  const std::string& feature;
  const char* list = "";
  PickNames* names = nullptr;
};

// Where a stored pick lies on the body now; `moved` when that is not its stored point.
struct PickPlace {
  Vec3 p{};
  Vec3 d{};
  bool moved = false;
  std::string name;  // of the element it lies on, when known
};

// A picked point of an edge or face moved back onto the body (follow_pick). A pick lying on the element
// whose name it resolved to before stays where it is; one lying on nothing, or on an element of another name,
// goes to the one element that carries its name now. Without a name to go by: p when it still lies on the
// body or nothing is near; the nearest point along d when that is clearly the nearest candidate. A pick about
// as near to two candidates fails with a text that asks for the pick again, rather than acting on a guess.
Result<PickPlace> follow_pick(const ShapeHandle& body, SnapKind kind, const StoredPick& pick, double distance);

// Clicked hole positions moved onto the body's faces that face along `normal` within `distance`, as
// follow_pick moves them; a position within 0.5 mm of a face, or with no such face near, stays where it is.
// A position that follows its face by name moves along the face's normal only.
Result<std::vector<PickPlace>> snap_hole_positions(const std::vector<Vec3>& positions, const ShapeHandle& body,
                                                   const Vec3& normal, double distance, const PickSource& source);

}  // namespace korvel
