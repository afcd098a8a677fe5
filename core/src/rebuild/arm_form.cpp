// The form arm: a freeform cage carried in the document becomes a new body.
#include "form/build_form.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/body_guard.h"

namespace korvel {

Result<void> form_arm(const std::string& id, const Form& f, RebuildState& state) {
  auto body = sound_body(build_form(f.verts, f.faces, f.creases), kFormFaults);
  if (!body) return std::move(body).take_error();
  return resolve_target_body(state, id, std::move(*body), Op::New, std::nullopt);
}

}  // namespace korvel
