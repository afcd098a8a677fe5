// The revolve and loft arms.
#include <numbers>
#include <tuple>

#include "occt/refs.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/selection.h"

namespace korvel {

Result<void> revolve_arm(const std::string& id, const Revolve& f, RebuildState& state) {
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("sketch not found");
  const SketchEntry& sketch = it->second;
  auto axis = resolve_axis(sketch, f.axis);
  if (!axis) return std::move(axis).take_error();
  if (f.reverse) axis->direction = {-axis->direction[0], -axis->direction[1], -axis->direction[2]};
  const double angle = f.angle * std::numbers::pi / 180;

  auto profiles = f.surface ? surface_profile_wires(sketch, f.regions, curves_except(f.curves, f.axis))
                            : check_closed_profiles(sketch, f.regions);
  if (!profiles) return std::move(profiles).take_error();
  const NamingRegionsApart apart(!f.surface && profiles->size() > 1);
  std::vector<ShapeHandle> shapes;
  for (auto& p : *profiles) {
    auto r = revolve_profile(p, axis->origin, axis->direction, angle);
    p.reset();
    if (!r) return std::move(r).take_error();
    shapes.push_back(std::move(*r));
  }
  if (f.surface) return add_surface_body(state, id, std::move(shapes));
  auto tool = fuse_tool_list(std::move(shapes));
  if (!tool) return std::move(tool).take_error();
  if (!*tool) return fail("no profile selected");
  return resolve_target_body(state, id, std::move(*tool), f.operation, f.body);
}

namespace {

// Whether a loft's sections are listed the other way round than their sketches' ids run (then curves, then region): a
// loft through the same sections listed the other way is the same solid, and is named as that one, its start at the
// section that comes first.
bool listed_turned(const std::vector<Section>& sections) {
  const auto key = [](const Section& s) { return std::tie(s.sketch, s.curves, s.region); };
  return key(sections.back()) < key(sections.front());
}

}  // namespace

Result<void> loft_arm(const std::string& id, const Loft& f, RebuildState& state) {
  if (f.sections.size() < 2) return fail("loft needs at least two profiles");
  const NamingTurned turned(listed_turned(f.sections));
  std::vector<ShapeHandle> sections;
  for (const Section& section : f.sections) {
    const auto it = state.sketches.find(section.sketch);
    if (it == state.sketches.end()) return fail("loft sketch not found");
    auto shapes = f.surface ? surface_profile_wires(it->second, {section.region}, section.curves)
                            : check_closed_profiles(it->second, {section.region});
    if (!shapes) return std::move(shapes).take_error();
    if (shapes->empty()) return fail("empty loft profile");
    // The outer loop's wire, or the first group of picked curves; the rest is released here.
    sections.push_back(std::move(shapes->front()));
  }
  auto loft = loft_sections(sections, !f.surface, f.ruled);
  if (!loft) return std::move(loft).take_error();
  if (f.surface) {
    std::vector<ShapeHandle> one;
    one.push_back(std::move(*loft));
    return add_surface_body(state, id, std::move(one));
  }
  return resolve_target_body(state, id, std::move(*loft), f.operation, f.body);
}

}  // namespace korvel
