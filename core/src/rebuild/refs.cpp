// Reference re-finding and stored picks: work references snapped onto the body and described; picks of edges,
// faces and hole positions resolved from the document alone, by their point and the name they resolved to.
#include "rebuild/refs.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "geom/plane.h"
#include "kernel/naming/name_reading.h"
#include "kernel/naming/names.h"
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

namespace {

// How nearly an edge under a pick's point must run along the picked edge to be taken for it: the cosine the snap
// of nameless picks asks of a candidate's direction.
constexpr double kSameDirectionCos = 0.999;

const char* split_text(SnapKind kind) {
  return text_for_kind(kind, "the picked edge was split by an earlier change; pick it again",
                       "the picked face was split by an earlier change; pick it again",
                       "the picked vertex was split by an earlier change; pick it again");
}

// The one element carrying the name is there, but no point of it resolves to it alone (a sliver).
const char* unreachable_text(SnapKind kind) {
  return text_for_kind(kind, "the picked edge moved with an earlier change; pick it again",
                       "the picked face moved with an earlier change; pick it again",
                       "the picked vertex moved with an earlier change; pick it again");
}

// A pick whose name only confirms the element under its point, and no element lies there.
const char* changed_text(SnapKind kind) {
  return text_for_kind(kind, "the picked edge changed with an earlier edit; pick it again",
                       "the picked face changed with an earlier edit; pick it again",
                       "the picked vertex changed with an earlier edit; pick it again");
}

// Whether two points are one: the pick's point on an edge's end.
bool same_point(const Vec3& a, const Vec3& b) {
  return std::abs(a[0] - b[0]) <= 1e-6 && std::abs(a[1] - b[1]) <= 1e-6 && std::abs(a[2] - b[2]) <= 1e-6;
}

// Whether an edge running along `along` at the pick's point is the way the picked one ran (either sense).
bool runs_along(const Vec3& along, const Vec3& picked) {
  const double a = std::sqrt(dot(along, along)), b = std::sqrt(dot(picked, picked));
  return a > 1e-12 && std::abs(dot(along, picked)) >= kSameDirectionCos * a * b;
}

// Whether the element under a pick's point can be the one its stored name confirms (an ordinal, or an identity
// nothing carries any more). For an edge, not when the point lies on an open edge's end: the edges meeting there
// lie as near, and which of them the pick meant cannot be known (a closed edge's one vertex meets only the seam of
// the face it bounds). Nor when the edge crosses the picked one's direction: another edge came to run through the
// point (a hole wall's seam, a mesh face's diagonal), and rounding it would build on it or fail with the builder's
// text. And never when its name is not the stored one in every part the stored one can vouch for
// (whole_name_matches): an element of another curve, side, role, copy or region under the point is another one.
Result<void> confirms(const ShapeHandle& body, SnapKind kind, const StoredPick& pick, const std::string& here,
                      name_of::Confirm how) {
  if (kind == SnapKind::Edge) {
    const auto found = snap_reference(body, kind, pick.p);
    if (!found) return fail(changed_text(kind));
    const bool has_d = dot(pick.d, pick.d) > 1e-24;
    const auto check = [&](const Vec3& start, const Vec3& end, const std::optional<Vec3>& along) -> Result<void> {
      if (!same_point(start, end) && (same_point(pick.p, start) || same_point(pick.p, end)))
        return fail(ambiguous_pick_text(kind));
      if (has_d && along && !runs_along(*along, pick.d)) return fail(changed_text(kind));
      return {};
    };
    Result<void> geometry;
    if (const auto* line = std::get_if<RefLine>(&*found)) {
      geometry = check(line->start, line->end, line->direction);
    } else if (const auto* circle = std::get_if<RefCircle>(&*found)) {
      // A circle's pick keeps its axis (the page stores a round edge's normal), or its tangent where it lies.
      const Vec3 out{pick.p[0] - circle->centre[0], pick.p[1] - circle->centre[1], pick.p[2] - circle->centre[2]};
      geometry =
          check(circle->start, circle->end,
                has_d && runs_along(circle->axis, pick.d) ? std::nullopt : std::optional(cross(circle->axis, out)));
    } else if (const auto* other = std::get_if<RefOther>(&*found)) {
      geometry = check(other->start, other->end, std::nullopt);
    }
    if (!geometry) return geometry;
  }
  if (!name_of::whole_name_matches(pick.name, here, how)) return fail(changed_text(kind));
  return {};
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
// given it to another one: such a name confirms the element under the point, whatever its place now, when that
// element's whole name is the stored one's but for the places, and never leads the pick away. An identity leads
// it to the element carrying it, unless the point lies on another member of the same family (another piece of its
// curve, another copy, another wall of its hole), where which of the two the user meant cannot be known. An
// identity nothing carries any more (a name an older version made, an element gone) confirms the element under
// the point as an ordinal does, its whole name and nothing less; with nothing under the point, `none`, and the
// caller's own rule applies.
Result<std::optional<PickPlace>> follow_name(const ShapeHandle& body, SnapKind kind, const StoredPick& pick,
                                             const std::optional<std::string>& here, int& pieces) {
  const name_of::NameReading stored = name_of::read_name(pick.name);
  const auto confirmed = [&](name_of::Confirm how) -> Result<std::optional<PickPlace>> {
    if (auto ok = confirms(body, kind, pick, *here, how); !ok) return std::move(ok).take_error();
    return std::optional(PickPlace{pick.p, pick.d, !here->empty(), *here});
  };
  if (stored.kind == name_of::NameKind::ordinal) {
    if (!here) return fail(changed_text(kind));
    return confirmed(name_of::Confirm::places);
  }
  auto named = found_by_name(body, kind, pick, pieces);
  if (!named) return named;
  if (*named && here && !here->empty() && name_of::read_name(*here).family == stored.family)
    return fail(changed_text(kind));
  if (!*named && pieces == 0 && here) return confirmed(name_of::Confirm::reshaped);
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

PickedBody body_at(Index index, const std::vector<std::string>* keys) {
  return {index, keys != nullptr && index < keys->size() ? (*keys)[static_cast<std::size_t>(index)] : std::string()};
}

namespace {

// Where the body of that key stands; none when no body has it.
std::optional<Index> place_of_key(const std::string& key, const std::vector<std::string>* keys) {
  if (keys == nullptr) return std::nullopt;
  const auto at = std::find(keys->begin(), keys->end(), key);
  if (at == keys->end()) return std::nullopt;
  return static_cast<Index>(at - keys->begin());
}

constexpr const char* kBodyMissing = "referenced body missing";

}  // namespace

Result<PickedBody> picked_body(const SubRef& pick, const std::vector<ShapeHandle>& bodies,
                               const std::vector<std::string>* keys) {
  if (pick.bodyKey && !pick.bodyKey->empty()) {
    const auto at = place_of_key(*pick.bodyKey, keys);
    if (!at || *at >= bodies.size()) return fail(kBodyMissing);
    return PickedBody{*at, *pick.bodyKey};
  }
  if (pick.body >= bodies.size()) return fail(kBodyMissing);
  return body_at(pick.body, keys);
}

void note_pick(std::vector<ResolvedPick>& picks, std::size_t i, const SubRef& pick, const PickPlace& at, const Vec3& p,
               const ShapeHandle& body, const PickedBody& where, SnapKind kind) {
  const auto name = resolved_name(at, p, body, kind);
  if (!name) return;
  picks.push_back(
      {static_cast<Index>(i), p, pick.d ? std::optional(at.d) : std::nullopt, *name, where.index, where.key});
}

void note_pick(std::vector<ResolvedPick>& picks, std::size_t i, const SubRef& pick, const PickPlace& at,
               const ShapeHandle& body, const PickedBody& where, SnapKind kind) {
  note_pick(picks, i, pick, at, at.p, body, where, kind);
}

void note_position(std::vector<ResolvedPick>& picks, std::size_t i, const PickPlace& at, const ShapeHandle& body,
                   const PickedBody& where) {
  const auto name = resolved_name(at, at.p, body, SnapKind::Face);
  if (name) picks.push_back({static_cast<Index>(i), at.p, std::nullopt, *name, where.index, where.key});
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

namespace {

// The way a picked edge runs at its point, as the resolver checks it: a reference on a circular edge that keeps the
// circle's normal (a projected circle's source does) is given the circle's tangent there; any other direction
// goes as it is stored.
Vec3 run_at_pick(const ShapeHandle& body, const Vec3& p, const Vec3& d) {
  const auto found = snap_reference(body, SnapKind::Edge, p);
  const auto* circle = found ? std::get_if<RefCircle>(&*found) : nullptr;
  if (!circle || !runs_along(circle->axis, d)) return d;
  const Vec3 out{p[0] - circle->centre[0], p[1] - circle->centre[1], p[2] - circle->centre[2]};
  return cross(circle->axis, out);
}

// A model reference found again on its body (a work feature's pick, a projected sketch entity's source): by its
// name as a dress-up's pick is, when it has one (a reference whose element is gone, split or taken over by
// another of its family fails rather than moving to whatever lies nearest); else pulled along its direction onto
// the one element clearly nearest, as before picks had names, and lost when there is none (a corner: the one nearest
// where its pick came to lie on an edge). Each one found is noted with the name of the element it lies on.
RefEntry refind_reference(const std::optional<GeoSrc>& ref, const std::vector<ShapeHandle>& bodies,
                          const std::vector<std::string>* keys, double search_distance, bool whole_surface,
                          std::size_t i, FoundReferences& found) {
  if (!ref || !ref->body || !ref->p) return std::nullopt;
  const auto kind = element_kind(ref->el);
  if (!kind) return std::nullopt;
  const bool named = ref->name && !ref->name->empty();
  const auto lost = [&](std::string text) -> RefEntry {
    if (!found.error) found.error = std::move(text);
    return std::nullopt;
  };
  // The body its key names, wherever it stands now; without a key, the body at its place.
  Index place = *ref->body;
  if (ref->bodyKey && !ref->bodyKey->empty()) {
    const auto at = place_of_key(*ref->bodyKey, keys);
    if (!at) return named ? lost(kBodyMissing) : RefEntry();
    place = *at;
  }
  if (place >= bodies.size()) return std::nullopt;
  const ShapeHandle& body = bodies[static_cast<size_t>(place)];
  const PickedBody where = body_at(place, keys);
  const Vec3 d = (*kind != SnapKind::Vertex && ref->d) ? *ref->d : Vec3{0, 0, 0};
  const auto noted = [&](const PickPlace& at, RefEntry geometry) -> RefEntry {
    if (!geometry) return lost(changed_text(*kind));
    if (auto name = resolved_name(at, at.p, body, *kind))
      found.picks.push_back({static_cast<Index>(i), at.p, {}, *name, where.index, where.key});
    return geometry;
  };
  if (named) {
    const Vec3 run = *kind == SnapKind::Edge ? run_at_pick(body, *ref->p, d) : d;
    auto at = resolve_pick(body, *kind, {*ref->p, run, *ref->name});
    if (!at && whole_surface && *kind == SnapKind::Face) {
      // A face an earlier feature cut in pieces is still the plane a work feature stands on, when every piece lies
      // on it: the piece nearest the pick stands for it.
      auto on_one = named_on_one_surface(body, *kind, *ref->name, *ref->p);
      if (!on_one) return lost(on_one.error());
      if (*on_one) at = PickPlace{(*on_one)->point, (*on_one)->dir, true, *ref->name};
    }
    if (!at) return lost(at.error());
    // Nothing carries the name any more and nothing lies under the point: the element is gone.
    if (!at->by_name && !element_name_at(body, *kind, at->p)) return lost(changed_text(*kind));
    return noted(*at, snap_reference(body, *kind, at->p));
  }
  // Vertices are sought along edges: the snap knows only edges and faces.
  const SnapKind along = *kind == SnapKind::Face ? SnapKind::Face : SnapKind::Edge;
  // A reference that could have moved onto either of two elements is lost rather than guessed.
  const auto snapped = snap_axis_point(body, along, *ref->p, d, search_distance);
  if (!snapped) return std::nullopt;
  const Vec3 q = snapped->value_or(*ref->p);
  auto geometry = snap_reference(body, *kind, q);
  if (!geometry) return std::nullopt;
  // A corner is named where it stands, not where the pick came to lie on one of its edges.
  const auto* corner = std::get_if<RefPoint>(&*geometry);
  return noted({corner ? corner->point : q, d, false, ""}, std::move(geometry));
}

}  // namespace

FoundReferences refind_references(const std::vector<std::optional<GeoSrc>>& refs,
                                  const std::vector<ShapeHandle>& bodies, const std::vector<std::string>* keys,
                                  double search_distance, bool whole_surface) {
  FoundReferences found;
  found.refs.reserve(refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i)
    found.refs.push_back(refind_reference(refs[i], bodies, keys, search_distance, whole_surface, i, found));
  return found;
}

}  // namespace korvel
