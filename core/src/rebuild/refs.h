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

// What became of a feature's references on the new bodies.
struct FoundReferences {
  // One entry per reference: its current geometry, or null when it is gone or not a model reference.
  std::vector<RefEntry> refs;
  // Each reference found on an edge, a face or a corner, by its place in the list, with the name of the element
  // there.
  std::vector<ResolvedPick> picks;
  // Why the first reference kept with a name could not be found (its element split, gone, or another in its
  // place); a reference without one that is gone is only null.
  std::optional<std::string> error;
};

// The references found again: a named one as a stored pick is resolved (resolve_pick), one without a name
// pulled along its direction onto the element clearly nearest within `search_distance`. Each on the body its key
// names (`keys` parallel to `bodies`), or without a key, on the body at its place. With `whole_surface` (a work
// plane's or axis's references, which need the surface alone), a face an earlier feature split is taken as long as
// every piece lies on one surface.
FoundReferences refind_references(const std::vector<std::optional<GeoSrc>>& refs,
                                  const std::vector<ShapeHandle>& bodies, const std::vector<std::string>* keys,
                                  double search_distance, bool whole_surface = false);

// Which body a pick lies on: its place in the list when the feature runs, and its key.
struct PickedBody {
  Index index = 0;
  std::string key;
};

// The body a pick names: the one its key names, when it keeps one, else the one at its place in the list (a file
// written before picks kept keys). "referenced body missing" when there is none.
Result<PickedBody> picked_body(const SubRef& pick, const std::vector<ShapeHandle>& bodies,
                               const std::vector<std::string>* keys);
// The body at a place in the list, with its key.
PickedBody body_at(Index index, const std::vector<std::string>* keys);

// A stored pick of an edge or face: its point, its direction (zeros when it has none) and the name of the
// element it last resolved to (empty when it has none).
struct StoredPick {
  Vec3 p{};
  Vec3 d{};
  std::string name;
};

// A SubRef as a stored pick.
StoredPick stored_pick(const SubRef& pick);

// Where a stored pick resolves on the body now.
struct PickPlace {
  Vec3 p{};
  Vec3 d{};
  // Found by its name, or (without a stored name) on an element that has one: its place and name go back to
  // the page to be stored. A pick found any other way is left as it is stored.
  bool by_name = false;
  std::string name;
};

// A stored pick resolved from the document alone:
// - its point lies on an element carrying its name, or it has no name and lies on an element: there;
// - else the one element carrying its name: a point on it;
// - else several pieces carry the name (the element was split): the piece within 0.5 mm of the point, or a
//   failure that asks for the pick again;
// - else (no name, or one nothing carries): the point as it is, which the kernel takes to the element within
//   0.5 mm or refuses as no longer there (the dress-ups first pull a pick without a name along its direction).
Result<PickPlace> resolve_pick(const ShapeHandle& body, SnapKind kind, const StoredPick& pick);

// Notes pick `i` of the running feature for the page to store: where it resolved (`at`, or `p` where the arm
// moved it further), the name of the element there ("" for an element without one), its direction when it was
// stored with one, and the body it lies on (`where`). Every pick of a feature that builds is noted, so the names the
// page keeps are the ones the picks resolved to now, never those of an earlier rebuild; a pick on no element is left as
// it is stored.
void note_pick(std::vector<ResolvedPick>& picks, std::size_t i, const SubRef& pick, const PickPlace& at,
               const ShapeHandle& body, const PickedBody& where, SnapKind kind);
void note_pick(std::vector<ResolvedPick>& picks, std::size_t i, const SubRef& pick, const PickPlace& at, const Vec3& p,
               const ShapeHandle& body, const PickedBody& where, SnapKind kind);
// The same for a hole's clicked position (no direction is stored with it).
void note_position(std::vector<ResolvedPick>& picks, std::size_t i, const PickPlace& at, const ShapeHandle& body,
                   const PickedBody& where);

// Clicked hole positions resolved on the target body like picks of faces, each with the name of its face
// (`names` parallel to `positions`, "" for none; empty when no position has one). A position whose face is
// found by name elsewhere moves along the face's normal only, keeping its place on the face. A position
// without a name that lies on no face moves onto the nearest face along `normal` within `distance`, as
// before picks had names; with no such face near it stays where it is.
Result<std::vector<PickPlace>> snap_hole_positions(const std::vector<Vec3>& positions,
                                                   const std::vector<std::string>& names, const ShapeHandle& body,
                                                   const Vec3& normal, double distance);

}  // namespace korvel
