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

// A stored pick of an edge, a face or a corner: its point, its direction (zeros when it has none), the name of the
// element it last resolved to (empty when it has none) and the body it was picked on: the one its key names, or
// without a key (a file written before picks kept keys) the one at its place.
struct StoredPick {
  Vec3 p{};
  Vec3 d{};
  std::string name;
  Index body = 0;
  std::string body_key;
};

// A SubRef as a stored pick.
StoredPick stored_pick(const SubRef& pick);

// Where a stored pick resolves now.
struct PickPlace {
  Vec3 p{};
  Vec3 d{};
  // Found by its name, or (without a stored name) on an element that has one: its place and name go back to
  // the page to be stored. A pick found any other way is left as it is stored.
  bool by_name = false;
  std::string name;
  // The name led the pick away from its point: the element moved with an edit, and nothing lies where it was.
  bool followed = false;
  // It lies on an element the rule found; false where the pick is left at its point with nothing under it.
  bool placed = false;
};

// A stored pick resolved on the part, with the body it lies on.
struct PickTarget {
  PickedBody where;
  PickPlace at;
};

// A stored pick resolved from the document alone, by one rule whose steps go in this order:
// - point: the element of that kind under the pick's point on its body. A pick without a name takes it, and so does
//   one whose name it carries;
// - name: the element carrying the stored name on its body;
// - agreement: the named element is taken where it lies under the point too. Where another element of that kind lies
//   under the point (on its body, or on another body of the part) the name says one element and the point another:
//   the pick is ambiguous and fails. Where nothing lies there, the element moved with an edit and the name leads the
//   pick to it. Where its body carries the name nowhere, an element under the point that an older build gave the stored
//   name before it was told apart from another is taken (though another lies as near), else the element under the
//   point when its name confirms the stored one (whole_name_matches); with nothing under the point either, an older
//   form of a name is followed where what else it says leaves one element, and a name leads to another body where that
//   one body carries it and nothing else lies under the point (its body joined into another, its key handed on to a
//   body added before it);
// - loud failure: every other disagreement, a name an older build gave several elements whose point lies on none of
//   them, and a place in a list with nothing under its point.
// A pick whose name and point both lead nowhere is left at its point, which the kernel refuses as no longer there;
// one without a name that lies on nothing is left at its point for the caller's own rule.
// With `own_body`, the pick stays on its body (a hole's position, cut into the body the hole names): no other body is
// looked at.
enum class PickScope { part, own_body };
Result<PickTarget> resolve_pick(const std::vector<ShapeHandle>& bodies, const std::vector<std::string>* keys,
                                SnapKind kind, const StoredPick& pick, PickScope scope = PickScope::part);
// Where the body a stored pick names stands: the one its key names, or without a key its place; none for a key no
// body has.
std::optional<Index> picked_place(const StoredPick& pick, const std::vector<ShapeHandle>& bodies,
                                  const std::vector<std::string>* keys);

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
                                                   const std::vector<std::string>& names,
                                                   const std::vector<ShapeHandle>& bodies, Index body,
                                                   const Vec3& normal, double distance);

}  // namespace korvel
