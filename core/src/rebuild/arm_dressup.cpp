// The arms that change existing bodies at picked edges and faces: fillet, chamfer, shell, draft,
// delete-face and thicken.
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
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

// Each body's picks, moved back onto it, by ascending body index: the same bodies are handled in the
// same order at every rebuild, so results and body keys do not depend on the order of the picks.
using PickGroups = std::map<Index, std::vector<Vec3>>;

// The picks that followed their element are noted in the state, for the front end to store.
Result<PickGroups> snap_picks_by_body(const std::vector<SubRef>& picks, RebuildState& state, SnapKind kind) {
  if (picks.empty()) return fail("nothing selected");
  const std::vector<ShapeHandle>& bodies = state.bodies;
  const double distance = reference_search_distance(bodies);
  const char* list = kind == SnapKind::Edge ? "edges" : "faces";
  PickGroups groups;
  std::vector<FollowedPick> followed;
  for (size_t i = 0; i < picks.size(); ++i) {
    const SubRef& pick = picks[i];
    if (pick.body >= bodies.size()) return fail("referenced body missing");
    const ShapeHandle& body = bodies[static_cast<size_t>(pick.body)];
    auto at = follow_pick(body, kind, {pick.p, pick.d.value_or(Vec3{0, 0, 0}), state.feature, list, state.pick_names},
                          distance);
    if (!at) return std::move(at).take_error();
    groups[pick.body].push_back(at->p);
    if (at->moved) followed.push_back({static_cast<Index>(i), at->p, pick.d ? std::optional(at->d) : std::nullopt});
  }
  state.followed.insert(state.followed.end(), followed.begin(), followed.end());
  return groups;
}

using DressUp = std::function<Result<ShapeHandle>(const ShapeHandle& body, const std::vector<Vec3>& points)>;

// One kernel call per picked body; each result takes its body's place, so the body keeps its key.
// The first failure stops: bodies already changed stay changed.
Result<void> dress_bodies(const std::vector<SubRef>& picks, SnapKind kind, RebuildState& state, const DressUp& op) {
  auto groups = snap_picks_by_body(picks, state, kind);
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
  auto offset = sound_body(offset_shape(body, f.distance), kThickenFaults);
  if (!offset) return std::move(offset).take_error();
  body = std::move(*offset);
  return {};
}

// Each picked face of a solid grows its own new body; a surface body is thickened whole, once.
Result<void> thicken_faces(const Thicken& f, RebuildState& state) {
  if (f.faces.empty()) return fail("select faces to thicken");
  std::set<Index> done;
  for (const SubRef& pick : f.faces) {
    if (pick.body >= state.bodies.size()) return fail("body missing");
    const ShapeHandle& body = state.bodies[static_cast<size_t>(pick.body)];
    Result<ShapeHandle> grown = ShapeHandle();
    if (const auto solids = count_solids(body); !solids || *solids != 0) {
      grown = sound_body(thicken_face(body, pick.p, f.distance), kThickenFaults);
    } else {
      if (!done.insert(pick.body).second) continue;
      grown = sound_body(thicken_surface(body, f.distance), kThickenFaults);
    }
    if (!grown) return std::move(grown).take_error();
    state.bodies.push_back(std::move(*grown));
  }
  return {};
}

}  // namespace

Result<void> fillet_arm(const Fillet& f, RebuildState& state) {
  return dress_bodies(f.edges, SnapKind::Edge, state, [&](const ShapeHandle& body, const std::vector<Vec3>& points) {
    return fillet_edges(body, points, f.radius);
  });
}

Result<void> chamfer_arm(const Chamfer& f, RebuildState& state) {
  return dress_bodies(f.edges, SnapKind::Edge, state, [&](const ShapeHandle& body, const std::vector<Vec3>& points) {
    return chamfer_edges(body, points, f.distance);
  });
}

Result<void> shell_arm(const Shell& f, RebuildState& state) {
  return dress_bodies(f.faces, SnapKind::Face, state, [&](const ShapeHandle& body, const std::vector<Vec3>& points) {
    return sound_body(shell_solid(body, points, f.thickness), kShellFaults);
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
