// The check on a body an arm is about to report.
#include "rebuild/body_guard.h"

#include "kernel/tolerances.h"
#include "occt/bindings.h"

#include <utility>

namespace korvel {

namespace {

// mm³: a solid holding less than this holds nothing (as a shell's candidate that removed everything).
constexpr double kLeastSolidVolume = 1e-9;

}  // namespace

Result<void> check_body(const ShapeHandle& body, const BodyFaults& faults) {
  // The volumes first: they cost far less than the checker, and an inside-out solid passes the checker.
  auto volumes = solid_volumes(body);
  if (!volumes) return std::move(volumes).take_error();
  bool empty = false;
  for (const double v : *volumes) {
    if (v < -kLeastSolidVolume) return fail(faults.inside_out);
    empty = empty || !(v > kLeastSolidVolume);
  }
  if (empty) return fail(faults.no_volume);
  auto valid = is_valid_shape(body);
  if (!valid) return std::move(valid).take_error();
  if (!*valid) return fail(faults.not_valid);
  return {};
}

Result<ShapeHandle> sound_body(Result<ShapeHandle> made, const BodyFaults& faults) {
  if (!made) return made;
  if (auto checked = check_body(*made, faults); !checked) return std::move(checked).take_error();
  return made;
}

Result<ShapeHandle> solids_only(Result<ShapeHandle> made, int voids, const SolidFaults& faults) {
  if (!made) return made;
  auto parts = body_parts(*made);
  if (!parts) return std::move(parts).take_error();
  if (parts->solids == 0 || parts->loose > 0) return fail(faults.open);
  if (parts->voids > voids) return fail(faults.hidden_void);
  return made;
}

BodiesBefore bodies_before(const std::vector<ShapeHandle>& bodies) {
  BodiesBefore out;
  out.handles.reserve(bodies.size());
  out.solids.reserve(bodies.size());
  for (const ShapeHandle& b : bodies) {
    out.handles.push_back(b.raw());
    const auto solids = count_solids(b);
    out.solids.push_back(solids ? *solids : 0);
  }
  return out;
}

Result<void> check_left_bodies(const BodiesBefore& before, const std::vector<ShapeHandle>& bodies,
                               std::string_view what, bool may_empty) {
  const std::string failed = std::string(what) + " failed - ";
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const bool replaced = i < before.handles.size();
    if (replaced && bodies[i].raw() == before.handles[i]) continue;
    auto parts = body_parts(bodies[i]);
    if (!parts) return std::move(parts).take_error();
    if (parts->solids == 0 && parts->loose == 0) {
      if (may_empty && replaced) continue;
      return fail(failed + "the result is empty");
    }
    if (parts->solids == 0) {
      if (replaced && before.solids[i] > 0) return fail(failed + "the result is no longer a solid");
      continue;
    }
    auto sizes = solid_sizes(bodies[i]);
    if (!sizes) return std::move(sizes).take_error();
    for (const SolidSize& s : *sizes) {
      if (s.volume < -kLeastSolidVolume) return fail(failed + "the result is inside out");
      // A solid thinner on average than the modelling tolerance is faces lying on one another, whatever the last
      // digits of its integral say.
      if (!(s.volume > kLeastSolidVolume) || s.volume <= tolerance::kModelling * s.area)
        return fail(failed + "the result has no volume");
    }
  }
  return {};
}

std::string failure_word(std::string_view kind_tag) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"patternRect", "pattern"},     {"patternCirc", "pattern"},    {"patternSketch", "pattern"},
      {"moveBody", "move"},           {"deleteFace", "delete face"}, {"meshSolid", "mesh to solid"},
      {"smFace", "sheet metal"},      {"smFlange", "flange"},        {"smContour", "contour flange"},
      {"smLoft", "sheet metal loft"}, {"smCut", "sheet metal cut"},  {"workPlane", "work plane"},
      {"workAxis", "work axis"},      {"workPoint", "work point"},   {"sketch3d", "3D sketch"}};
  for (const auto& [tag, word] : kWords)
    if (tag == kind_tag) return std::string(word);
  return std::string(kind_tag);
}

}  // namespace korvel
