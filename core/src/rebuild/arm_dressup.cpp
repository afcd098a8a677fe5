// The arms that change existing bodies at picked edges and faces: fillet, chamfer, shell, draft,
// delete-face and thicken.
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <set>

#include "occt/bindings.h"
#include "occt/dressup.h"
#include "occt/offset.h"
#include "occt/refs.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/body_guard.h"
#include "rebuild/refs.h"

namespace korvel {
namespace {

// Each body's picks, resolved on it, by ascending body index: the same bodies are handled in the same order
// at every rebuild, so results and body keys do not depend on the order of the picks.
using PickGroups = std::map<Index, std::vector<Vec3>>;

// Each pick lies on the body resolve_pick finds it on (the one its key names, or another where that one no longer
// answers it). A pick kept without a name (written before picks kept their names) that lies on no element is pulled
// along its direction onto the nearest element within the search distance, as such picks always were, when that one
// is clearly the nearest (else the pick fails as ambiguous); the kernel then takes the element within 0.5 mm of it or
// refuses the pick. A pick with a name is never moved onto an element of another name.
Result<PickGroups> resolve_picks_by_body(const std::vector<SubRef>& picks, RebuildState& state, SnapKind kind) {
  if (picks.empty()) return fail("nothing selected");
  const std::vector<ShapeHandle>& bodies = state.bodies;
  std::optional<double> distance;  // measured when the first pick needs it; the bodies do not change meanwhile
  PickGroups groups;
  for (size_t i = 0; i < picks.size(); ++i) {
    const SubRef& pick = picks[i];
    const StoredPick stored = stored_pick(pick);
    auto to = resolve_pick(bodies, state.keys, kind, stored);
    if (!to) return std::move(to).take_error();
    const ShapeHandle& body = bodies[static_cast<size_t>(to->where.index)];
    Vec3 p = to->at.p;
    if (stored.name.empty() && !to->at.placed) {
      if (!distance) distance = reference_search_distance(bodies);
      auto snapped = snap_axis_point(body, kind, p, stored.d, *distance);
      if (!snapped) return std::move(snapped).take_error();
      p = snapped->value_or(p);
    }
    groups[to->where.index].push_back(p);
    note_pick(state.picks, i, pick, to->at, p, body, to->where, kind);
  }
  return groups;
}

using DressUp = std::function<Result<ShapeHandle>(const ShapeHandle& body, const std::vector<Vec3>& points)>;

// One kernel call per picked body; each result takes its body's place, so the body keeps its key.
// The first failure stops: bodies already changed stay changed.
Result<void> dress_bodies(const std::vector<SubRef>& picks, SnapKind kind, RebuildState& state, const DressUp& op) {
  auto groups = resolve_picks_by_body(picks, state, kind);
  if (!groups) return std::move(groups).take_error();
  for (const auto& [index, points] : *groups) {
    ShapeHandle& body = state.bodies[static_cast<size_t>(index)];
    auto changed = op(body, points);
    if (!changed) return std::move(changed).take_error();
    body = std::move(*changed);
  }
  return {};
}

Result<void> thicken_body(const Thicken& f, RebuildState& state) {
  if (f.body >= state.bodies.size()) return fail("body missing");
  ShapeHandle& body = state.bodies[static_cast<size_t>(f.body)];
  auto before = body_parts(body);
  if (!before) return std::move(before).take_error();
  auto offset = sound_body(offset_shape(body, f.distance), kThickenFaults);
  // A solid offset stays a solid with the hollows it had.
  if (before->solids > 0) offset = solids_only(std::move(offset), before->voids, kThickenSolidFaults);
  if (!offset) return std::move(offset).take_error();
  body = std::move(*offset);
  return {};
}

// Each picked face of a solid grows its own new body; a surface body is thickened whole, once, whichever of
// its faces was picked. The grown bodies join the part only when every pick is resolved: each lies on its face, and
// a later pick would find it under its point beside the body it meant.
Result<void> thicken_faces(const Thicken& f, RebuildState& state) {
  if (f.faces.empty()) return fail("select faces to thicken");
  std::set<Index> done;
  std::vector<ShapeHandle> grown_bodies;
  for (size_t i = 0; i < f.faces.size(); ++i) {
    const SubRef& pick = f.faces[i];
    auto where = picked_body(pick, state.bodies, state.keys);
    if (!where) return fail("body missing");
    const ShapeHandle& body = state.bodies[static_cast<size_t>(where->index)];
    Result<ShapeHandle> grown = ShapeHandle();
    if (const auto solids = count_solids(body); !solids || *solids != 0) {
      auto to = resolve_pick(state.bodies, state.keys, SnapKind::Face, stored_pick(pick));
      if (!to) return std::move(to).take_error();
      const ShapeHandle& on = state.bodies[static_cast<size_t>(to->where.index)];
      note_pick(state.picks, i, pick, to->at, on, to->where, SnapKind::Face);
      grown = sound_body(thicken_face(on, to->at.p, f.distance), kThickenFaults);
    } else {
      if (!done.insert(where->index).second) continue;
      grown = sound_body(thicken_surface(body, f.distance), kThickenFaults);
    }
    if (!grown) return std::move(grown).take_error();
    grown_bodies.push_back(std::move(*grown));
  }
  for (ShapeHandle& grown : grown_bodies) state.bodies.push_back(std::move(grown));
  return {};
}

}  // namespace

Result<void> fillet_arm(const Fillet& f, RebuildState& state) {
  return dress_bodies(f.edges, SnapKind::Edge, state, [&](const ShapeHandle& body, const std::vector<Vec3>& points) {
    return sound_body(fillet_edges(body, points, f.radius), kFilletFaults);
  });
}

Result<void> chamfer_arm(const Chamfer& f, RebuildState& state) {
  return dress_bodies(f.edges, SnapKind::Edge, state, [&](const ShapeHandle& body, const std::vector<Vec3>& points) {
    return sound_body(chamfer_edges(body, points, f.distance), kChamferFaults);
  });
}

Result<void> shell_arm(const Shell& f, RebuildState& state) {
  return dress_bodies(f.faces, SnapKind::Face, state, [&](const ShapeHandle& body, const std::vector<Vec3>& points) {
    auto before = body_parts(body);
    if (!before) return Result<ShapeHandle>(std::move(before).take_error());
    auto made = sound_body(shell_solid(body, points, f.thickness), kShellFaults);
    if (before->solids == 0) return made;
    return solids_only(std::move(made), before->voids + (points.empty() ? 1 : 0), kShellSolidFaults);
  });
}

Result<void> draft_arm(const Draft& f, RebuildState& state) {
  // A face tilted by a right angle or more no longer meets its neutral plane as a wall; the kernel
  // then builds a body reaching far out of the part, or fails without saying why.
  if (!f.faces.empty() && !(std::abs(f.angle) < 90)) return fail("draft angle must lie between -90\u00b0 and 90\u00b0");
  const Vec3 pull = normalized(f.pull), normal = normalized(f.fixedNormal);
  const double angle = f.angle * std::numbers::pi / 180;
  return dress_bodies(f.faces, SnapKind::Face, state, [&](const ShapeHandle& body, const std::vector<Vec3>& points) {
    return draft_faces(body, points, pull, angle, f.fixedOrigin, normal);
  });
}

Result<void> delete_face_arm(const DeleteFace& f, RebuildState& state) {
  return dress_bodies(f.faces, SnapKind::Face, state, [](const ShapeHandle& body, const std::vector<Vec3>& points) {
    return delete_faces(body, points);
  });
}

Result<void> thicken_arm(const Thicken& f, RebuildState& state) {
  return f.mode == "body" ? thicken_body(f, state) : thicken_faces(f, state);
}

}  // namespace korvel
