// Reference re-finding: snap the stored pick onto the body, then describe the element nearest it.
#include "rebuild/refs.h"

#include <variant>

#include "occt/refs.h"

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

Result<Vec3> follow_pick(const ShapeHandle& body, SnapKind kind, const Vec3& p, const Vec3& d, double distance) {
  const auto snapped = snap_axis_pick(body, kind, p, d, distance);
  // A pick that finds nothing is kept: the kernel decides whether it still lies on the body.
  if (!snapped) return p;
  // Only a candidate clearly nearer than every other is the element that moved; anything else is a guess.
  if (snapped->moved && snapped->next && *snapped->next < kClearlyNearer * snapped->nearest)
    return fail(kind == SnapKind::Edge ? "the picked edge moved with an earlier change; pick it again"
                                       : "the picked face moved with an earlier change; pick it again");
  return snapped->point;
}

Result<std::vector<Vec3>> snap_hole_positions(const std::vector<Vec3>& positions, const ShapeHandle& body,
                                              const Vec3& normal, double distance) {
  std::vector<Vec3> out;
  out.reserve(positions.size());
  for (const auto& p : positions) {
    auto moved = follow_pick(body, SnapKind::Face, p, normal, distance);
    if (!moved) return std::move(moved).take_error();
    out.push_back(*moved);
  }
  return out;
}

}  // namespace korvel
