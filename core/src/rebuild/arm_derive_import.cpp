// The derive and import arms: bodies from another part file, rebuilt one level down, or from a STEP file.
#include <algorithm>
#include <cctype>

#include "kernel/naming/names.h"
#include "occt/refs.h"
#include "rebuild/arms.h"
#include "rebuild/derive.h"
#include "rebuild/import_cache.h"

namespace korvel {
namespace {

// The kind of file follows from the name alone, whatever the letter case; contents are never sniffed.
bool is_step_path(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.ends_with(".step") || lower.ends_with(".stp");
}

// A body brought in from elsewhere, its faces named after the feature and what they were there: their names in
// the other part, or their place in the file.
Result<void> push_named(const ShapeHandle& body, RebuildState& state) {
  auto named = named_copy(body, name_of::brought_in(state.feature));
  if (!named) return std::move(named).take_error();
  state.bodies.push_back(std::move(*named));
  return {};
}

Result<void> add_step_body(const std::string& path, RebuildState& state, DeriveSession* session) {
  FileStamp stamp;
  auto body = load_imported_body(path, &stamp);
  if (session) session->note_file(std::move(stamp));
  if (!body) return std::move(body).take_error();
  return push_named(*body, state);
}

}  // namespace

Result<void> derive_arm(const Derive& f, RebuildState& state) {
  if (state.depth > static_cast<unsigned>(kDeepestDerive)) {
    state.reach.refused = true;
    return fail("derived parts nested too deeply");
  }
  state.reach.deepest = std::max(state.reach.deepest, static_cast<int>(state.depth));
  if (is_step_path(f.path)) return add_step_body(f.path, state, state.session);

  // A state made without a request still derives; what it read is then forgotten with the arm.
  DeriveSession own;
  DeriveSession& session = state.session ? *state.session : own;
  auto doc = session.part_file(f.path);
  if (!doc) return std::move(doc).take_error();

  // Within one request a part file is rebuilt once per result, so a file that derives itself
  // several times costs a few nested rebuilds, not one per path through the derive tree.
  const unsigned depth = state.depth + 1;
  const DeriveSession::Nested* nested = session.find_nested(f.path, depth);
  if (!nested) {
    DerivedBuild built = rebuild_derived(**doc, depth, session);
    nested = &session.keep_nested(f.path, {depth, built.reach, std::move(built.bodies)});
  }
  if (nested->reach.deepest >= 0) {
    const int shift = static_cast<int>(depth) - static_cast<int>(nested->depth);
    state.reach.deepest = std::max(state.reach.deepest, nested->reach.deepest + shift);
  }
  state.reach.refused = state.reach.refused || nested->reach.refused;

  if (nested->bodies.empty()) return fail("derived part has no bodies");
  for (const ShapeHandle& body : nested->bodies)
    if (auto pushed = push_named(body, state); !pushed) return pushed;
  return {};
}

Result<void> import_arm(const Import& f, RebuildState& state) { return add_step_body(f.path, state, state.session); }

}  // namespace korvel
