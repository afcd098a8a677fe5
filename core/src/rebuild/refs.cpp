// Reference re-finding: snap the stored pick onto the body, then describe the element nearest it.
#include "rebuild/refs.h"

#include <variant>

#include "occt/refs.h"
#include "rebuild/pick_names.h"

namespace korvel {
namespace {

// How many times nearer than the next candidate a moved pick's new element must be to be taken for it.
constexpr double kClearlyNearer = 3;

std::optional<SnapKind> element_kind(const std::string& el) {
  if (el == "edge") return SnapKind::Edge;
  if (el == "face") return SnapKind::Face;
  if (el == "vertex") return SnapKind::Vertex;
  return std::nullopt;
}

}  // namespace

std::vector<std::optional<GeoSrc>> feature_references(const Kind& kind) {
  std::vector<std::optional<GeoSrc>> refs;
  if (const auto* wp = std::get_if<WorkPlane>(&kind)) {
    refs = {wp->baseSrc, wp->axisSrc};
  } else if (const auto* wa = std::get_if<WorkAxis>(&kind)) {
    for (const auto& r : wa->refs) refs.push_back(r.src);
  } else if (const auto* sk = std::get_if<Sketch>(&kind)) {
    if (sk->sketch)
      for (const auto& link : sk->sketch->entities)
        if (link.srcM) refs.push_back(link.srcM);
  }
  return refs;
}

RefEntry refind_reference(const std::optional<GeoSrc>& ref, const std::vector<ShapeHandle>& bodies,
                          double search_distance) {
  if (!ref || !ref->body || *ref->body >= bodies.size() || !ref->p) return std::nullopt;
  const auto kind = element_kind(ref->el);
  if (!kind) return std::nullopt;
  const ShapeHandle& body = bodies[static_cast<size_t>(*ref->body)];
  const Vec3 d = (*kind != SnapKind::Vertex && ref->d) ? *ref->d : Vec3{0, 0, 0};
  // Vertices are sought along edges: the snap knows only edges and faces.
  const SnapKind along = *kind == SnapKind::Face ? SnapKind::Face : SnapKind::Edge;
  const Vec3 sought = snap_axis_point(body, along, *ref->p, d, search_distance).value_or(*ref->p);
  return snap_reference(body, *kind, sought);
}

std::vector<RefEntry> refind_references(const std::vector<std::optional<GeoSrc>>& refs,
                                        const std::vector<ShapeHandle>& bodies, double search_distance) {
  std::vector<RefEntry> out;
  out.reserve(refs.size());
  for (const auto& r : refs) out.push_back(refind_reference(r, bodies, search_distance));
  return out;
}

namespace {

// The nearer rule: the pick moved along its direction onto the nearest candidate, when that one is
// clearly nearer than every other.
Result<Vec3> follow_nearest(const ShapeHandle& body, SnapKind kind, const Vec3& p, const Vec3& d, double distance) {
  const auto snapped = snap_axis_pick(body, kind, p, d, distance);
  // A pick that finds nothing is kept: the kernel decides whether it still lies on the body.
  if (!snapped) return p;
  // Only a candidate clearly nearer than every other is the element that moved; anything else is a guess.
  if (snapped->moved && snapped->next && *snapped->next < kClearlyNearer * snapped->nearest)
    return fail(kind == SnapKind::Edge ? "the picked edge moved with an earlier change; pick it again"
                                       : "the picked face moved with an earlier change; pick it again");
  return snapped->point;
}

void remember_place(const StoredPick& pick, const PickPlace& at) {
  if (pick.names != nullptr) pick.names->remember(PickNames::key(pick.feature, pick.list, at.p, at.d), at.name);
}

}  // namespace

Result<PickPlace> follow_pick(const ShapeHandle& body, SnapKind kind, const StoredPick& pick, double distance) {
  if (pick.names == nullptr) {
    auto p = follow_nearest(body, kind, pick.p, pick.d, distance);
    if (!p) return std::move(p).take_error();
    return PickPlace{*p, pick.d, *p != pick.p};
  }
  const std::string key = PickNames::key(pick.feature, pick.list, pick.p, pick.d);
  const auto remembered = pick.names->recall(key);
  const auto here = element_name_at(body, kind, pick.p);
  // A pick on the element it named before, or one with nothing to go by, stays where it is.
  if (here && (!remembered || *here == *remembered)) {
    pick.names->remember(key, *here);
    return PickPlace{pick.p, pick.d, false, *here};
  }
  PickPlace at{pick.p, pick.d, true, remembered.value_or("")};
  const auto named = remembered ? find_named(body, kind, *remembered, pick.p) : std::nullopt;
  if (named) {
    at.p = named->point;
    at.d = named->dir;
    if (dot(at.d, pick.d) < 0) at.d = {-at.d[0], -at.d[1], -at.d[2]};
  } else {
    auto p = follow_nearest(body, kind, pick.p, pick.d, distance);
    if (!p) return std::move(p).take_error();
    if (*p == pick.p) return PickPlace{pick.p, pick.d, false, here.value_or("")};
    at.p = *p;
    at.name = element_name_at(body, kind, *p).value_or("");
    pick.names->remember(key, at.name);
  }
  // The new place is where the page stores the pick next: it resolves there, and goes by the same name
  // should an undone edit take the element back.
  remember_place(pick, at);
  return at;
}

Result<std::vector<PickPlace>> snap_hole_positions(const std::vector<Vec3>& positions, const ShapeHandle& body,
                                                   const Vec3& normal, double distance, const PickSource& source) {
  std::vector<PickPlace> out;
  out.reserve(positions.size());
  for (const auto& p : positions) {
    auto moved =
        follow_pick(body, SnapKind::Face, StoredPick{p, normal, source.feature, "positions", source.names}, distance);
    if (!moved) return std::move(moved).take_error();
    // A position followed by its face's name keeps its place on the face: it moves with the face along the
    // face's normal only.
    if (moved->moved) {
      const Vec3& n = moved->d;
      const Vec3 off{moved->p[0] - p[0], moved->p[1] - p[1], moved->p[2] - p[2]};
      const double along = dot(off, n);
      moved->p = {p[0] + along * n[0], p[1] + along * n[1], p[2] + along * n[2]};
      moved->d = normal;
      remember_place({moved->p, normal, source.feature, "positions", source.names}, *moved);
    }
    out.push_back(*moved);
  }
  return out;
}

}  // namespace korvel
