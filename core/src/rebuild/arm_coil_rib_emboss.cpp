// The coil, rib and emboss arms: a profile wound round an axis, a wall grown from a sketch line, and
// sketch regions raised from or engraved into the part.
#include "occt/refs.h"
#include "occt/sweep.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/profile_tools.h"
#include "rebuild/selection.h"

namespace korvel {
namespace {

Vec3 scaled(const Vec3& v, double k) { return {v[0] * k, v[1] * k, v[2] * k}; }

// The prism of one emboss profile along m: from the sketch plane when raising; when engraving from
// just before it, so that the cut starts outside the face the sketch lies on.
Result<ShapeHandle> emboss_prism(const ShapeHandle& face, const Vec3& m, double depth, bool engrave) {
  if (!engrave) return extrude_profile(face, scaled(m, depth));
  auto moved = translate_shape(face, scaled(m, -0.01));
  if (!moved) return moved;
  return extrude_profile(*moved, scaled(m, depth + 0.01));
}

}  // namespace

Result<void> coil_arm(const std::string& id, const Coil& f, RebuildState& state) {
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("sketch not found");
  auto axis = resolve_axis(it->second, f.axis);
  if (!axis) return std::move(axis).take_error();
  if (f.reverse) axis->direction = scaled(axis->direction, -1);
  if (!(f.pitch > 0) || !(f.turns > 0)) return fail("pitch and revolutions must be positive");
  auto faces = check_closed_profiles(it->second, f.regions);
  if (!faces) return std::move(faces).take_error();
  const NamingRegionsApart apart(faces->size() > 1);
  auto coils = shapes_from_profiles(std::move(*faces), [&](const ShapeHandle& face) {
    return make_coil(face, axis->origin, axis->direction, f.pitch, f.turns, !f.clockwise);
  });
  if (!coils) return std::move(coils).take_error();
  return apply_profile_shapes(state, id, std::move(*coils), f.operation, f.body);
}

Result<void> rib_arm(const Rib& f, RebuildState& state) {
  // Only a 2D sketch gives the rib its plane.
  const auto it = state.sketches.find(f.path.sketch);
  if (it == state.sketches.end()) return fail("rib sketch not found");
  const SketchEntry& sketch = it->second;
  const PlaneFrame plane = plane_frame(sketch.plane);
  auto line = named_path_wire(sketch, f.path.geom);
  if (!line) return std::move(line).take_error();
  if (f.body >= state.bodies.size()) return fail("rib body missing");
  ShapeHandle& body = state.bodies[static_cast<size_t>(f.body)];
  auto ribbed = make_rib(body, *line, plane, f.thickness);
  if (!ribbed) return std::move(ribbed).take_error();
  body = std::move(*ribbed);
  return {};
}

Result<void> emboss_arm(const std::string& id, const Emboss& f, RebuildState& state) {
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("sketch not found");
  // A prism of no length has no volume to raise or cut.
  if (!(f.depth > 0)) return fail("emboss depth must be positive");
  Vec3 m = it->second.plane.normal;
  if (f.reverse) m = scaled(m, -1);
  if (f.engrave) m = scaled(m, -1);
  auto faces = check_closed_profiles(it->second, f.regions);
  if (!faces) return std::move(faces).take_error();
  const NamingRegionsApart apart(faces->size() > 1);
  // An engraving's floor is no raised emboss's top: switched from one to the other, a pick on it does not follow.
  const NamingEngraved engraved(f.engrave);
  auto prisms = shapes_from_profiles(
      std::move(*faces), [&](const ShapeHandle& face) { return emboss_prism(face, m, f.depth, f.engrave); });
  if (!prisms) return std::move(prisms).take_error();
  return apply_profile_shapes(state, id, std::move(*prisms), f.engrave ? Op::Cut : Op::Join, f.body);
}

}  // namespace korvel
