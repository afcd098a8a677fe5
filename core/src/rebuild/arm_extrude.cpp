// The extrude arm: one prism per profile (one-sided, symmetric, two-sided, through, tapered), fused and applied.
#include <cmath>
#include <utility>

#include "common/json/literals.h"
#include "kernel/base/tolerances.h"
#include "occt/refs.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/selection.h"

namespace korvel {
namespace {

Vec3 scaled(const Vec3& v, double k) { return {v[0] * k, v[1] * k, v[2] * k}; }

// A straight prism, or a tapered one; a failed tapered prism says which taper did not fit.
Result<ShapeHandle> extrude_profile_tapered(double taper, const ShapeHandle& profile, const Vec3& v) {
  auto r = std::abs(taper) < 1e-9 ? extrude_profile(profile, v) : tapered_prism(profile, v, taper);
  if (r || taper == 0) return r;
  return fail("taper " + json::number_text(taper, json::NumberForm::Plain) +
              "\u00b0 does not fit this profile over that distance (" + r.error() + ")");
}

Result<ShapeHandle> moved_prism(const ShapeHandle& profile, const Vec3& shift, const Vec3& v) {
  auto moved = translate_shape(profile, shift);
  if (!moved) return moved;
  return extrude_profile(*moved, v);
}

Result<ShapeHandle> fused_pair(Result<ShapeHandle> a, Result<ShapeHandle> b) {
  if (!a) return a;
  if (!b) return b;
  return fuse_shapes(*a, *b);
}

// The half of a two-sided prism that runs against the direction, its faces named as that half's: both halves'
// faces would otherwise carry the feature's names.
Result<ShapeHandle> back_half(double taper, const ShapeHandle& profile, const Vec3& v) {
  const NamingBackHalf back;
  return extrude_profile_tapered(taper, profile, v);
}

struct Extent {
  Vec3 n{};
  double d1 = 0, d2 = 0, taper = 0;
};

// A feature that reaches both ways is turned round by `reverse` without changing its shape (a symmetric one; a
// two-sided one whose distances swap too). It is always built along the sketch's normal, so that what its caps and
// halves are called stays with where they lie: its end on the normal's side, its back half against it.
Extent extent_of(const Extrude& f, const SketchEntry& sketch, const RebuildState& state) {
  Extent e;
  const bool both_ways = f.direction == "symmetric" || f.direction == "two";
  const bool turned = f.reverse && !both_ways;
  e.n = turned ? scaled(sketch.plane.normal, -1) : sketch.plane.normal;
  const double through = f.through ? through_length(state.bodies) : 0;
  e.d1 = f.through ? through : f.distance;
  e.d2 = f.through ? through : f.distance2;
  if (f.reverse && f.direction == "two") std::swap(e.d1, e.d2);
  e.taper = f.through ? 0 : f.taper;
  return e;
}

Result<ShapeHandle> solid_prism(const Extrude& f, const Extent& e, const ShapeHandle& face) {
  if (f.direction == "symmetric") {
    if (e.taper == 0) return moved_prism(face, scaled(e.n, -e.d1 / 2), scaled(e.n, e.d1));
    return fused_pair(extrude_profile_tapered(e.taper, face, scaled(e.n, e.d1 / 2)),
                      back_half(e.taper, face, scaled(e.n, -e.d1 / 2)));
  }
  if (f.direction == "two") {
    // Straight both ways, it is one prism from the far side to the near one, as a symmetric one is.
    if (e.taper == 0 && e.d1 > 0 && e.d2 > 0) return moved_prism(face, scaled(e.n, -e.d2), scaled(e.n, e.d1 + e.d2));
    return fused_pair(extrude_profile_tapered(e.taper, face, scaled(e.n, e.d1)),
                      back_half(e.taper, face, scaled(e.n, -e.d2)));
  }
  return extrude_profile_tapered(e.taper, face, scaled(e.n, e.d1));
}

Result<ShapeHandle> one_sided_tool(const std::vector<ShapeHandle>& faces, double taper, const Vec3& v) {
  std::vector<ShapeHandle> prisms;
  for (const auto& face : faces) {
    auto r = extrude_profile_tapered(taper, face, v);
    if (!r) return r;
    prisms.push_back(std::move(*r));
  }
  return fuse_tool_list(std::move(prisms));
}

Result<void> extrude_solid(const std::string& id, const Extrude& f, const SketchEntry& sketch, RebuildState& state) {
  auto faces = check_closed_profiles(sketch, f.regions);
  if (!faces) return std::move(faces).take_error();
  const Extent e = extent_of(f, sketch, state);

  std::vector<ShapeHandle> prisms;
  const NamingRegionsApart apart(faces->size() > 1);
  for (const auto& face : *faces) {
    auto r = solid_prism(f, e, face);
    if (!r) return std::move(r).take_error();
    prisms.push_back(std::move(*r));
  }
  auto tool = fuse_tool_list(std::move(prisms));
  if (!tool) return std::move(tool).take_error();
  if (!*tool) return fail("no profile selected");

  // A one-sided cut drawn on a face that points away from the material goes the other way.
  // The usual case, a cut that bites, is read off the cut itself (the volume it removed): one boolean per
  // body, whose result is kept. Only when that cannot tell does the overlap's common decide.
  const bool one_sided = f.direction != "two" && f.direction != "symmetric";
  if (f.operation == Op::Cut && one_sided && !state.bodies.empty()) {
    auto trial = cut_every_body(state.bodies, *tool);
    const double overlap = trial && trial->bites ? trial->removed : overlap_volume(state.bodies, *tool);
    if (overlap < tolerance::kOverlapVolume) {
      const NamingRegionsApart apart(faces->size() > 1);
      auto flipped = one_sided_tool(*faces, e.taper, scaled(e.n, -e.d1));
      if (!flipped) return std::move(flipped).take_error();
      if (*flipped && overlap_volume(state.bodies, *flipped) > tolerance::kOverlapVolume)
        return resolve_target_body(state, id, std::move(*flipped), f.operation, f.body);
    }
    if (trial) return commit_cut(state, id, std::move(*tool), f.body, std::move(*trial));
  }
  return resolve_target_body(state, id, std::move(*tool), f.operation, f.body);
}

Result<void> extrude_surface(const std::string& id, const Extrude& f, const SketchEntry& sketch, RebuildState& state) {
  const Extent e = extent_of(f, sketch, state);
  auto wires = surface_profile_wires(sketch, f.regions, f.curves);
  if (!wires) return std::move(wires).take_error();
  std::vector<ShapeHandle> shapes;
  for (auto& wire : *wires) {
    Result<ShapeHandle> r = f.direction == "symmetric" ? moved_prism(wire, scaled(e.n, -e.d1 / 2), scaled(e.n, e.d1))
                            : f.direction == "two"     ? moved_prism(wire, scaled(e.n, -e.d2), scaled(e.n, e.d1 + e.d2))
                                                       : extrude_profile(wire, scaled(e.n, e.d1));
    wire.reset();
    if (!r) return std::move(r).take_error();
    shapes.push_back(std::move(*r));
  }
  return add_surface_body(state, id, std::move(shapes));
}

}  // namespace

Result<void> extrude_arm(const std::string& id, const Extrude& f, RebuildState& state) {
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("sketch not found");
  return f.surface ? extrude_surface(id, f, it->second, state) : extrude_solid(id, f, it->second, state);
}

}  // namespace korvel
