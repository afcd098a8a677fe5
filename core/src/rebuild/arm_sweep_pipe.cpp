// The sweep and pipe arms: a profile, or a round section, moved along a path from a 2D or 3D sketch.
#include "occt/refs.h"
#include "occt/sweep.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/profile_tools.h"
#include "rebuild/selection.h"

namespace korvel {
namespace {

Result<void> sweep_solid(const std::string& id, const Sweep& f, const SketchEntry& sketch, const ShapeHandle& path,
                         RebuildState& state) {
  auto faces = check_closed_profiles(sketch, f.regions);
  if (!faces) return std::move(faces).take_error();
  const NamingRegionsApart apart(faces->size() > 1);
  auto sweeps =
      shapes_from_profiles(std::move(*faces), [&](const ShapeHandle& face) { return sweep_profile(face, path); });
  if (!sweeps) return std::move(sweeps).take_error();
  return apply_profile_shapes(state, id, std::move(*sweeps), f.operation, f.body);
}

Result<void> sweep_surfaces(const std::string& id, const Sweep& f, const SketchEntry& sketch, const ShapeHandle& path,
                            RebuildState& state) {
  // Curves of the profile sketch that the path itself runs along are not profiles too.
  const auto curves = f.path.sketch == f.sketch ? curves_not_in(f.curves, f.path) : f.curves;
  auto wires = surface_profile_wires(sketch, f.regions, curves);
  if (!wires) return std::move(wires).take_error();
  auto surfaces =
      shapes_from_profiles(std::move(*wires), [&](const ShapeHandle& wire) { return sweep_surface(wire, path); });
  if (!surfaces) return std::move(surfaces).take_error();
  return add_surface_body(state, id, std::move(*surfaces));
}

}  // namespace

Result<void> sweep_arm(const std::string& id, const Sweep& f, RebuildState& state) {
  const auto it = state.sketches.find(f.sketch);
  if (it == state.sketches.end()) return fail("profile sketch not found");
  auto path = resolve_sweep_path(state, f.path);
  if (!path) return std::move(path).take_error();
  return f.surface ? sweep_surfaces(id, f, it->second, *path, state) : sweep_solid(id, f, it->second, *path, state);
}

Result<void> pipe_arm(const std::string& id, const Pipe& f, RebuildState& state) {
  if (!(f.diameter > 0)) return fail("pipe diameter must be positive");
  // A pipe is the same tube whichever way its path runs: its start and end are read from the path's curves.
  auto path = resolve_sweep_path(state, f.path, PathSense::by_ids);
  if (!path) return std::move(path).take_error();
  const double radius = f.diameter / 2;
  const double inner = f.thickness > 0 ? radius - f.thickness : 0;
  if (f.thickness > 0 && inner <= 0) return fail("pipe wall is thicker than the radius");
  // A 3D sketch is drawn as a bent tube; 2D sketch curves meet in mitred corners.
  const bool round_corners = state.sketches3d.contains(f.path.sketch);
  auto tool = make_pipe(*path, radius, inner, round_corners);
  if (!tool) return std::move(tool).take_error();
  return resolve_target_body(state, id, std::move(*tool), f.operation, f.body);
}

}  // namespace korvel
