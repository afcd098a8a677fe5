// The check on a body an arm is about to report.
#include "rebuild/body_guard.h"

#include "kernel/base/tolerances.h"
#include "occt/bindings.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace korvel {

namespace {

// mm³: a solid holding less than this holds nothing (as a shell's candidate that removed everything).
constexpr double kLeastSolidVolume = 1e-9;

Result<void> checked_valid(const ShapeHandle& body, const BodyFaults& faults) {
  auto valid = is_valid_shape(body);
  if (!valid) return std::move(valid).take_error();
  if (!*valid) return fail(faults.not_valid);
  return {};
}

// Whether every solid of the body surely holds more than the least volume and more than `per_area` times its
// area, as solid_sizes would measure it: false where it is not sure (nor where the estimate failed), and only
// solid_sizes can tell, with its own refusal.
bool surely_holds_material(const ShapeHandle& body, double per_area) {
  const auto estimates = solid_estimates(body);
  if (!estimates) return false;
  for (const SolidEstimate& e : *estimates) {
    const double low = e.volume - e.margin;
    if (!(low > kLeastSolidVolume) || !(low > per_area * e.area)) return false;
  }
  return true;
}

}  // namespace

Result<void> check_body(const ShapeHandle& body, const BodyFaults& faults) {
  // The volumes first: they cost far less than the checker, and an inside-out solid passes the checker.
  if (surely_holds_material(body, 0)) return checked_valid(body, faults);
  auto volumes = solid_volumes(body);
  if (!volumes) return std::move(volumes).take_error();
  bool empty = false;
  for (const double v : *volumes) {
    if (v < -kLeastSolidVolume) return fail(faults.inside_out);
    empty = empty || !(v > kLeastSolidVolume);
  }
  if (empty) return fail(faults.no_volume);
  return checked_valid(body, faults);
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

namespace {

// What a body a feature left stands in place of. Features replace a body where it stands, remove bodies (those
// after it close up behind) and add bodies at the end, so the bodies they leave alone keep their order: a body they
// made stands between two untouched ones, in place of one of the bodies that stretch held before (a combine whose
// tool came before its base leaves it unknown which), or it is new.
struct Origin {
  bool untouched = false;
  bool replaced = false;     // it took the place of a body
  bool held_solids = false;  // every body it may have replaced held solids
};

std::vector<Origin> origins(const BodiesBefore& before, const std::vector<ShapeHandle>& bodies) {
  std::vector<Origin> out(bodies.size());
  const auto& handles = before.handles;
  std::size_t from = 0;  // the first body as found not yet passed by an untouched one
  std::size_t i = 0;
  while (i < bodies.size()) {
    // The next untouched body, where the stretch of made bodies ends.
    std::size_t next = i;
    std::size_t at = handles.size();
    for (; next < bodies.size(); ++next) {
      const auto it = std::find(handles.begin(), handles.end(), bodies[next].raw());
      if (it == handles.end()) continue;
      out[next].untouched = true;
      const auto k = static_cast<std::size_t>(it - handles.begin());
      if (k < from) continue;  // moved back past others: no bound on the stretch
      at = k;
      break;
    }
    bool all_solid = at > from;
    for (std::size_t k = from; k < at; ++k) all_solid = all_solid && before.solids[k] > 0;
    for (std::size_t k = i; k < next; ++k) {
      if (out[k].untouched) continue;
      out[k].replaced = k - i < at - from;
      out[k].held_solids = all_solid;
    }
    from = at + 1;
    i = next + 1;
  }
  return out;
}

}  // namespace

Result<void> check_left_bodies(const BodiesBefore& before, const std::vector<ShapeHandle>& bodies,
                               std::string_view what, bool may_empty) {
  const std::string failed = std::string(what) + " failed - ";
  const std::vector<Origin> from = origins(before, bodies);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (from[i].untouched) continue;
    auto parts = body_parts(bodies[i]);
    if (!parts) return std::move(parts).take_error();
    if (parts->solids == 0 && parts->loose == 0) {
      if (may_empty && from[i].replaced) continue;
      return fail(failed + "the result is empty");
    }
    if (parts->solids == 0) {
      if (from[i].replaced && from[i].held_solids) return fail(failed + "the result is no longer a solid");
      continue;
    }
    // Most bodies hold plenty: their faces met before are not integrated again. Only a body near a threshold is
    // measured whole.
    if (surely_holds_material(bodies[i], tolerance::kModelling)) continue;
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
