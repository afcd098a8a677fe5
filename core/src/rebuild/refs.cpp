// Reference re-finding and stored picks: work references snapped onto the body and described; picks of edges,
// faces and hole positions resolved from the document alone, by their point and the name they resolved to.
#include "rebuild/refs.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <variant>

#include "geom/plane.h"
#include "kernel/naming/name_reading.h"
#include "kernel/naming/names.h"
#include "occt/bindings.h"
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
                      name_of::Confirm how, const std::set<std::string>* gone = nullptr) {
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
  if (!name_of::whole_name_matches(pick.name, here, how, gone)) return fail(changed_text(kind));
  return {};
}

// The direction of the element found, turned the way the stored one points.
Vec3 along_stored(const Vec3& found, const Vec3& stored) {
  return dot(found, stored) < 0 ? Vec3{-found[0], -found[1], -found[2]} : found;
}

constexpr const char* kBodyMissing = "referenced body missing";

// Where the body of that key stands; none when no body has it.
std::optional<Index> place_of_key(const std::string& key, const std::vector<std::string>* keys) {
  if (keys == nullptr) return std::nullopt;
  const auto at = std::find(keys->begin(), keys->end(), key);
  if (at == keys->end()) return std::nullopt;
  return static_cast<Index>(at - keys->begin());
}

// The part's bodies as a pick sees them.
struct Part {
  const std::vector<ShapeHandle>& bodies;
  const std::vector<std::string>* keys;
  PickScope scope;
  const ShapeHandle& at(Index i) const { return bodies[static_cast<std::size_t>(i)]; }
};

PickTarget landed(const PickedBody& where, PickPlace at) { return {where, std::move(at)}; }

// A pick taken at the element under its point.
PickPlace at_element(const StoredPick& pick, const ElementHere& here) {
  return {here.p, pick.d, !here.name.empty(), here.name, false, true};
}

// The element a name found, picked at its place; `followed` when the name led the pick away from its point.
PickPlace at_named(const StoredPick& pick, const NamedElement& meant, bool followed) {
  return {meant.point, along_stored(meant.dir, pick.d), true, pick.name, followed, true};
}

// A pick left at its point, with nothing under it: the kernel takes whatever lies within reach or refuses it.
PickPlace as_stored(const StoredPick& pick) { return {pick.p, pick.d, false, "", false, false}; }

// Whether a body of the part other than `except` has an element of that kind under p. The boxes go first: most
// bodies lie nowhere near.
Result<bool> under_point_elsewhere(const Part& part, std::optional<Index> except, SnapKind kind, const Vec3& p) {
  if (part.scope == PickScope::own_body) return false;
  constexpr double kNear = 0.5;
  for (Index i = 0; i < part.bodies.size(); ++i) {
    if (except && i == *except) continue;
    const auto box = bounding_box(part.at(i));
    if (box && (p[0] < (*box)[0] - kNear || p[1] < (*box)[1] - kNear || p[2] < (*box)[2] - kNear ||
                p[0] > (*box)[3] + kNear || p[1] > (*box)[4] + kNear || p[2] > (*box)[5] + kNear))
      continue;
    if (element_here(part.at(i), kind, p)) return true;
  }
  return false;
}

// What the stored name finds on its body: the element carrying it, taken where it agrees with the point. Nothing
// when the body does not carry it.
Result<std::optional<PickPlace>> named_on_its_body(const Part& part, Index body, SnapKind kind, const StoredPick& pick,
                                                   const std::optional<ElementHere>& here) {
  auto named = find_named(part.at(body), kind, pick.name, pick.p);
  if (!named) return std::move(named).take_error();
  if (named->count == 0) return std::optional<PickPlace>();
  // A name two elements carry (no build gives one so): the one under the point, else which is meant cannot be known.
  if (named->count > 1) {
    if (!named->meant) return fail(split_text(kind));
    return std::optional(at_named(pick, *named->meant, false));
  }
  if (!named->meant) return fail(unreachable_text(kind));
  auto near = named_near(part.at(body), kind, pick.name, pick.p);
  if (!near) return std::move(near).take_error();
  // The named element lies under the point as well as the one nearest it (at a corner they share).
  if (*near) return std::optional(at_named(pick, *named->meant, false));
  // The name says one element, the point another.
  if (here) return fail(ambiguous_pick_text(kind));
  auto elsewhere = under_point_elsewhere(part, body, kind, pick.p);
  if (!elsewhere) return std::move(elsewhere).take_error();
  if (*elsewhere) return fail(ambiguous_pick_text(kind));
  // Nothing lies under the point: the element moved with an edit, and the name leads to it.
  return std::optional(at_named(pick, *named->meant, true));
}

// A name an older build gave several elements that are now told apart (the pieces of an edge a cut split): the piece
// that lies under the point, as a carrier of the name would be taken there, though another element lies as near (the
// notch's edge at the piece's end). It is noted by its own name. Nothing when no piece lies there.
Result<std::optional<PickPlace>> piece_under_point(const Part& part, Index body, SnapKind kind,
                                                   const StoredPick& pick) {
  auto near = named_near(part.at(body), kind, pick.name, pick.p, NameMatch::pieces);
  if (!near) return std::move(near).take_error();
  if (!*near) return std::optional<PickPlace>();
  auto pieces = find_named(part.at(body), kind, pick.name, pick.p, NameMatch::pieces);
  if (!pieces) return std::move(pieces).take_error();
  if (!pieces->meant) return fail(unreachable_text(kind));
  PickPlace at = at_named(pick, *pieces->meant, false);
  at.name = element_name_at(part.at(body), kind, at.p).value_or("");
  return std::optional(std::move(at));
}

// The sides on sketch curves the stored name stands on that no face of the body stands on any more: the curves drawn
// anew (name_of::curve_sides).
Result<std::set<std::string>> sides_gone(const ShapeHandle& body, const std::string& name) {
  std::set<std::string> gone = name_of::curve_sides(name);
  if (gone.empty()) return gone;
  auto faces = names_of_faces(body);
  if (!faces) return std::move(faces).take_error();
  for (const std::string& face : *faces)
    for (const std::string& side : name_of::curve_sides(face)) gone.erase(side);
  return gone;
}

// An element under the point that does not carry the stored name, on a body that carries it nowhere: taken where an
// older build gave it the stored name before it was told apart from another, or where its name confirms the stored
// one (whole_name_matches); else the pick changed.
Result<PickPlace> confirmed_here(const ShapeHandle& body, SnapKind kind, const StoredPick& pick,
                                 const ElementHere& here) {
  if (!here.base.empty() && here.base == pick.name) return at_element(pick, here);
  const bool ordinal = name_of::read_name(pick.name).kind == name_of::NameKind::ordinal;
  auto ok = confirms(body, kind, pick, here.name, ordinal ? name_of::Confirm::places : name_of::Confirm::reshaped);
  // A curve drawn anew in its place, with a new id: the element of the same role of the same feature under the point,
  // where it is the only one there. Only a curve the body no longer stands on was drawn anew: one whose sides are
  // still there (the boss a mirror copied, beside the copy whose side merged away) is the curve it was.
  if (!ok && !ordinal && name_of::whole_name_matches(pick.name, here.name, name_of::Confirm::redrawn)) {
    auto gone = sides_gone(body, pick.name);
    if (!gone) return std::move(gone).take_error();
    const auto same_role = [&](const std::string& n) {
      return name_of::whole_name_matches(pick.name, n, name_of::Confirm::redrawn, &*gone);
    };
    if (same_role(here.name)) {
      auto near = names_near(body, kind, pick.p);
      if (!near) return std::move(near).take_error();
      if (std::count_if(near->begin(), near->end(), same_role) == 1)
        ok = confirms(body, kind, pick, here.name, name_of::Confirm::redrawn, &*gone);
    }
  }
  if (!ok) return std::move(ok).take_error();
  return at_element(pick, here);
}

// A name its body carries nowhere, with nothing under the point: an older build's name of several elements, whose
// point lies on none of them (which one was meant cannot be known, and one alone may be the other); an older form of a
// name, followed where what else it says leaves one element; a place in a list, which says nothing of where its
// element went. Nothing when none of these holds.
Result<std::optional<PickPlace>> older_name_on_its_body(const Part& part, Index body, SnapKind kind,
                                                        const StoredPick& pick) {
  auto pieces = find_named(part.at(body), kind, pick.name, pick.p, NameMatch::pieces);
  if (!pieces) return std::move(pieces).take_error();
  if (pieces->count > 0) return fail(pieces->count > 1 ? split_text(kind) : changed_text(kind));
  const name_of::NameReading reading = name_of::read_name(pick.name);
  auto older = reading.older_form ? find_named(part.at(body), kind, pick.name, pick.p, NameMatch::older_form)
                                  : Result<NameSearch>(NameSearch{});
  if (!older) return std::move(older).take_error();
  if (older->count > 1 || (older->count == 1 && !older->meant)) return fail(changed_text(kind));
  if (older->count == 1) {
    auto elsewhere = under_point_elsewhere(part, body, kind, pick.p);
    if (!elsewhere) return std::move(elsewhere).take_error();
    if (*elsewhere) return fail(ambiguous_pick_text(kind));
    PickPlace at = at_named(pick, *older->meant, true);
    at.name = element_name_at(part.at(body), kind, at.p).value_or("");
    return std::optional(std::move(at));
  }
  if (reading.kind == name_of::NameKind::ordinal) return fail(changed_text(kind));
  return std::optional<PickPlace>();
}

// The stored name on the bodies other than `except`, for a pick whose own body no longer answers it (its key names no
// body, or a body that carries neither the name nor anything under the point: its body joined into another, or its
// key handed on to a body added before it): the one body that carries it, once, where nothing else lies under the
// point. A place in a list is taken only where its element lies under the point. Nothing when no other body
// carries it.
Result<std::optional<PickTarget>> on_another_body(const Part& part, std::optional<Index> except, SnapKind kind,
                                                  const StoredPick& pick) {
  if (part.scope == PickScope::own_body) return std::optional<PickTarget>();
  const bool ordinal = name_of::read_name(pick.name).kind == name_of::NameKind::ordinal;
  std::optional<PickTarget> found;
  for (Index i = 0; i < part.bodies.size(); ++i) {
    if (except && i == *except) continue;
    auto named = find_named(part.at(i), kind, pick.name, pick.p);
    if (!named) return std::move(named).take_error();
    if (named->count == 0) continue;
    if (found || named->count > 1 || !named->meant) return fail(ambiguous_pick_text(kind));
    auto near = named_near(part.at(i), kind, pick.name, pick.p);
    if (!near) return std::move(near).take_error();
    if (!*near) {
      if (ordinal) return fail(changed_text(kind));
      auto elsewhere = under_point_elsewhere(part, std::nullopt, kind, pick.p);
      if (!elsewhere) return std::move(elsewhere).take_error();
      if (*elsewhere) return fail(ambiguous_pick_text(kind));
    }
    found = landed(body_at(i, part.keys), at_named(pick, *named->meant, !*near));
  }
  return found;
}

}  // namespace

StoredPick stored_pick(const SubRef& pick) {
  return {pick.p, pick.d.value_or(Vec3{0, 0, 0}), pick.name.value_or(std::string()), pick.body,
          pick.bodyKey.value_or(std::string())};
}

PickedBody body_at(Index index, const std::vector<std::string>* keys) {
  return {index, keys != nullptr && index < keys->size() ? (*keys)[static_cast<std::size_t>(index)] : std::string()};
}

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

std::optional<Index> picked_place(const StoredPick& pick, const std::vector<ShapeHandle>& bodies,
                                  const std::vector<std::string>* keys) {
  const std::optional<Index> at = pick.body_key.empty() ? std::optional(pick.body) : place_of_key(pick.body_key, keys);
  if (!at || *at >= bodies.size()) return std::nullopt;
  return at;
}

Result<PickTarget> resolve_pick(const std::vector<ShapeHandle>& bodies, const std::vector<std::string>* keys,
                                SnapKind kind, const StoredPick& pick, PickScope scope) {
  const Part part{bodies, keys, scope};
  const bool named = !pick.name.empty();
  std::optional<PickedBody> where;
  if (const auto at = picked_place(pick, bodies, keys)) where = body_at(*at, keys);
  // A key no body has is sought by the name alone, on the other bodies.
  if (!where && (!named || pick.body_key.empty())) return fail(kBodyMissing);

  // Point: the element under it on its body.
  const std::optional<ElementHere> here = where ? element_here(part.at(where->index), kind, pick.p) : std::nullopt;
  if (here && (!named || here->name == pick.name)) return landed(*where, at_element(pick, *here));
  if (!named) return landed(*where, as_stored(pick));

  // Name and agreement: an identity its body carries, taken where the point agrees or lies on nothing.
  if (where && name_of::read_name(pick.name).kind == name_of::NameKind::identity) {
    auto agreed = named_on_its_body(part, where->index, kind, pick, here);
    if (!agreed) return std::move(agreed).take_error();
    if (*agreed) return landed(*where, std::move(**agreed));
  }
  // Nothing on its body carries the name: a piece of what an older build named so, under the point; else the element
  // under the point, where its name confirms the stored one.
  if (here) {
    auto piece = piece_under_point(part, where->index, kind, pick);
    if (!piece) return std::move(piece).take_error();
    if (*piece) return landed(*where, std::move(**piece));
    auto confirmed = confirmed_here(part.at(where->index), kind, pick, *here);
    if (!confirmed) return std::move(confirmed).take_error();
    return landed(*where, std::move(*confirmed));
  }
  // Nothing under the point either: an older name, or the name on another body.
  if (where) {
    auto older = older_name_on_its_body(part, where->index, kind, pick);
    if (!older) return std::move(older).take_error();
    if (*older) return landed(*where, std::move(**older));
  }
  auto elsewhere = on_another_body(part, where ? std::optional(where->index) : std::nullopt, kind, pick);
  if (!elsewhere) return std::move(elsewhere).take_error();
  if (*elsewhere) return std::move(**elsewhere);
  // Otherwise the element is gone: left at its point, which the kernel refuses as no longer there.
  if (!where) return fail(kBodyMissing);
  return landed(*where, as_stored(pick));
}

namespace {

// The name of the element a resolved place lies on: the one the resolver found, else whatever lies under it.
std::optional<std::string> resolved_name(const PickPlace& at, const Vec3& p, const ShapeHandle& body, SnapKind kind) {
  if (at.by_name && p == at.p) return at.name;
  return element_name_at(body, kind, p);
}

}  // namespace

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

Result<std::vector<PickPlace>> snap_hole_positions(const std::vector<Vec3>& positions,
                                                   const std::vector<std::string>& names,
                                                   const std::vector<ShapeHandle>& bodies, Index body,
                                                   const Vec3& normal, double distance) {
  std::vector<PickPlace> out;
  out.reserve(positions.size());
  const ShapeHandle& target = bodies[static_cast<std::size_t>(body)];
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vec3& p = positions[i];
    const std::string name = i < names.size() ? names[i] : std::string();
    auto found = resolve_pick(bodies, nullptr, SnapKind::Face, {p, normal, name, body, ""}, PickScope::own_body);
    if (!found) return std::move(found).take_error();
    PickPlace at = std::move(found->at);
    if (at.placed) {
      if (at.followed) {
        // The face moved: the hole keeps its place on it, following it along the face's normal only.
        const Vec3& n = at.d;
        const double along = dot(Vec3{at.p[0] - p[0], at.p[1] - p[1], at.p[2] - p[2]}, n);
        at.p = {p[0] + along * n[0], p[1] + along * n[1], p[2] + along * n[2]};
        auto on_face = named_near(target, SnapKind::Face, name, at.p);
        if (!on_face) return std::move(on_face).take_error();
        if (!*on_face) return fail("a hole's position no longer lies on its face; place the hole again");
      } else {
        // Its face lies under the position: the hole stays where it was placed.
        at.p = p;
      }
      at.d = normal;
      out.push_back(std::move(at));
      continue;
    }
    auto snapped = snap_axis_point(target, SnapKind::Face, p, normal, distance);
    if (!snapped) return std::move(snapped).take_error();
    out.push_back({snapped->value_or(p), normal, false, "", false, false});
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
  const Vec3 d = (*kind != SnapKind::Vertex && ref->d) ? *ref->d : Vec3{0, 0, 0};
  const auto noted = [&](const PickTarget& to, RefEntry geometry) -> RefEntry {
    if (!geometry) return lost(changed_text(*kind));
    const ShapeHandle& body = bodies[static_cast<size_t>(to.where.index)];
    if (auto name = resolved_name(to.at, to.at.p, body, *kind))
      found.picks.push_back({static_cast<Index>(i), to.at.p, {}, *name, to.where.index, to.where.key});
    return geometry;
  };
  StoredPick pick{*ref->p, d, ref->name.value_or(""), *ref->body, ref->bodyKey.value_or("")};
  if (named) {
    if (pick.body_key.empty() && pick.body >= bodies.size()) return std::nullopt;
    // The way an edge ran is read where its pick lies, on the body it was picked on.
    if (*kind == SnapKind::Edge)
      if (auto on = picked_place(pick, bodies, keys); on && *on < bodies.size())
        pick.d = run_at_pick(bodies[static_cast<size_t>(*on)], pick.p, d);
    auto to = resolve_pick(bodies, keys, *kind, pick);
    if (!to && whole_surface && *kind == SnapKind::Face) {
      // A face an earlier feature cut in pieces is still the plane a work feature stands on, when every piece lies
      // on it: the piece nearest the pick stands for it. Not where the point lies on another face, of any body: the
      // name and the point say two faces.
      auto elsewhere = under_point_elsewhere(Part{bodies, keys, PickScope::part}, std::nullopt, *kind, pick.p);
      if (!elsewhere) return lost(elsewhere.error());
      if (*elsewhere) return lost(ambiguous_pick_text(*kind));
      if (auto on = picked_place(pick, bodies, keys); on && *on < bodies.size()) {
        auto on_one = named_on_one_surface(bodies[static_cast<size_t>(*on)], *kind, pick.name, pick.p);
        if (!on_one) return lost(on_one.error());
        if (*on_one)
          to = PickTarget{body_at(*on, keys), {(*on_one)->point, (*on_one)->dir, true, pick.name, false, true}};
      }
    }
    if (!to) return lost(to.error());
    // Nothing carries the name any more and nothing lies under the point: the element is gone.
    if (!to->at.placed) return lost(changed_text(*kind));
    return noted(*to, snap_reference(bodies[static_cast<size_t>(to->where.index)], *kind, to->at.p));
  }
  // The body its key names, wherever it stands now; without a key, the body at its place.
  const auto place = picked_place(pick, bodies, keys);
  if (!place || *place >= bodies.size()) return std::nullopt;
  const ShapeHandle& body = bodies[static_cast<size_t>(*place)];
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
  return noted({body_at(*place, keys), {corner ? corner->point : q, d, false, "", false, true}}, std::move(geometry));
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
