// The check on a body an arm is about to report.
#include "rebuild/body_guard.h"

#include "occt/bindings.h"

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

}  // namespace korvel
