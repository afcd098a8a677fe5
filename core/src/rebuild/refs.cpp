// Reference re-finding and stored picks: work references snapped onto the body and described; picks of edges,
// faces and hole positions resolved from the document alone, by their point and the name they resolved to.
#include "rebuild/refs.h"

#include <variant>

#include "geom/plane.h"
#include "kernel/names.h"
#include "occt/refs.h"

namespace korvel {
namespace {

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
  // A reference that could have moved onto either of two elements is lost rather than guessed.
  const auto snapped = snap_axis_point(body, along, *ref->p, d, search_distance);
  if (!snapped) return std::nullopt;
  return snap_reference(body, *kind, snapped->value_or(*ref->p));
}

std::vector<RefEntry> refind_references(const std::vector<std::optional<GeoSrc>>& refs,
                                        const std::vector<ShapeHandle>& bodies, double search_distance) {
  std::vector<RefEntry> out;
  out.reserve(refs.size());
  for (const auto& r : refs) out.push_back(refind_reference(r, bodies, search_distance));
  return out;
}

namespace {

const char* split_text(SnapKind kind) {
  return kind == SnapKind::Edge ? "the picked edge was split by an earlier change; pick it again"
                                : "the picked face was split by an earlier change; pick it again";
}

// The one element carrying the name is there, but no point of it resolves to it alone (a sliver).
const char* unreachable_text(SnapKind kind) {
  return kind == SnapKind::Edge ? "the picked edge moved with an earlier change; pick it again"
                                : "the picked face moved with an earlier change; pick it again";
}

// A pick whose name only confirms the element under its point, and no element lies there.
const char* changed_text(SnapKind kind) {
  return kind == SnapKind::Edge ? "the picked edge changed with an earlier edit; pick it again"
                                : "the picked face changed with an earlier edit; pick it again";
}

// The direction of the element found, turned the way the stored one points.
Vec3 along_stored(const Vec3& found, const Vec3& stored) {
  return dot(found, stored) < 0 ? Vec3{-found[0], -found[1], -found[2]} : found;
}

// The element the pick's name means, when the point does not lie on an element carrying it: the only one, or
// the piece of a split one under the point. `none` when no element carries the name, so the caller's own rule
// applies; `pieces` tells how many carry it.
Result<std::optional<PickPlace>> found_by_name(const ShapeHandle& body, SnapKind kind, const StoredPick& pick,
                                               int& pieces) {
  auto found = find_named(body, kind, pick.name, pick.p);
  if (!found) return std::move(found).take_error();
  pieces = found->count;
  if (found->count == 0) return std::optional<PickPlace>();
  if (!found->meant) return fail(found->count > 1 ? split_text(kind) : unreachable_text(kind));
  return std::optional(PickPlace{found->meant->point, along_stored(found->meant->dir, pick.d), true, pick.name});
}

// Where a stored name leads a pick whose point lies on no element carrying it (`here`: the name of the element
// under the point, if any). A place in a list tells nothing about where the element went, as an edit may have
// given it to another one: such a name confirms the element under the point, whatever its place now, and never
// leads the pick away. An identity leads it to the element carrying it, unless the point lies on another member
// of the same family (another piece of its curve, another copy, another wall of its hole), where which of the two
// the user meant cannot be known. `none` when no element carries the name: the caller's own rule applies.
Result<std::optional<PickPlace>> follow_name(const ShapeHandle& body, SnapKind kind, const StoredPick& pick,
                                             const std::optional<std::string>& here, int& pieces) {
  const name_of::NameReading stored = name_of::read_name(pick.name);
  if (stored.kind == name_of::NameKind::ordinal) {
    if (!here) return fail(changed_text(kind));
    return std::optional(PickPlace{pick.p, pick.d, !here->empty(), *here});
  }
  auto named = found_by_name(body, kind, pick, pieces);
  if (!named) return named;
  if (*named && here && !here->empty() && name_of::read_name(*here).family == stored.family)
    return fail(changed_text(kind));
  return named;
}

}  // namespace

StoredPick stored_pick(const SubRef& pick) {
  return {pick.p, pick.d.value_or(Vec3{0, 0, 0}), pick.name.value_or(std::string())};
}

namespace {

// The name of the element a resolved place lies on: the one the resolver found, else whatever lies under it.
std::optional<std::string> resolved_name(const PickPlace& at, const Vec3& p, const ShapeHandle& body, SnapKind kind) {
  if (at.by_name && p == at.p) return at.name;
  return element_name_at(body, kind, p);
}

}  // namespace

void note_pick(std::vector<ResolvedPick>& picks, std::size_t i, const SubRef& pick, const PickPlace& at, const Vec3& p,
               const ShapeHandle& body, SnapKind kind) {
  const auto name = resolved_name(at, p, body, kind);
  if (!name) return;
  picks.push_back({static_cast<Index>(i), p, pick.d ? std::optional(at.d) : std::nullopt, *name});
}

void note_pick(std::vector<ResolvedPick>& picks, std::size_t i, const SubRef& pick, const PickPlace& at,
               const ShapeHandle& body, SnapKind kind) {
  note_pick(picks, i, pick, at, at.p, body, kind);
}

void note_position(std::vector<ResolvedPick>& picks, std::size_t i, const PickPlace& at, const ShapeHandle& body) {
  const auto name = resolved_name(at, at.p, body, SnapKind::Face);
  if (name) picks.push_back({static_cast<Index>(i), at.p, std::nullopt, *name});
}

Result<PickPlace> resolve_pick(const ShapeHandle& body, SnapKind kind, const StoredPick& pick) {
  const auto here = element_name_at(body, kind, pick.p);
  if (here && (pick.name.empty() || *here == pick.name)) return PickPlace{pick.p, pick.d, !here->empty(), *here};
  if (!pick.name.empty()) {
    int pieces = 0;
    auto named = follow_name(body, kind, pick, here, pieces);
    if (!named) return std::move(named).take_error();
    if (*named) return **named;
  }
  return PickPlace{pick.p, pick.d, false, ""};
}

Result<std::vector<PickPlace>> snap_hole_positions(const std::vector<Vec3>& positions,
                                                   const std::vector<std::string>& names, const ShapeHandle& body,
                                                   const Vec3& normal, double distance) {
  std::vector<PickPlace> out;
  out.reserve(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vec3& p = positions[i];
    const std::string name = i < names.size() ? names[i] : std::string();
    const auto here = element_name_at(body, SnapKind::Face, p);
    if (here && (name.empty() || *here == name)) {
      out.push_back({p, normal, !here->empty(), *here});
      continue;
    }
    if (!name.empty()) {
      int pieces = 0;
      auto named = follow_name(body, SnapKind::Face, {p, normal, name}, here, pieces);
      if (!named) return std::move(named).take_error();
      if (*named) {
        PickPlace at = **named;
        if (pieces == 1) {
          // The face moved: the hole keeps its place on it, following it along the face's normal only.
          const Vec3& n = at.d;
          const double along = dot(Vec3{at.p[0] - p[0], at.p[1] - p[1], at.p[2] - p[2]}, n);
          at.p = {p[0] + along * n[0], p[1] + along * n[1], p[2] + along * n[2]};
          auto on_face = named_near(body, SnapKind::Face, name, at.p);
          if (!on_face) return std::move(on_face).take_error();
          if (!*on_face) return fail("a hole's position no longer lies on its face; place the hole again");
        } else {
          // A piece of the split face lies under the position: the hole stays where it was placed.
          at.p = p;
        }
        at.d = normal;
        out.push_back(at);
        continue;
      }
    }
    auto snapped = snap_axis_point(body, SnapKind::Face, p, normal, distance);
    if (!snapped) return std::move(snapped).take_error();
    out.push_back({snapped->value_or(p), normal, false, ""});
  }
  return out;
}

}  // namespace korvel
