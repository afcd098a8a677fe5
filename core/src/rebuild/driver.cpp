// The rebuild loop: features in order, statuses, body keys, re-found references and body properties.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

#include "occt/bindings.h"
#include "occt/body_refs.h"
#include "occt/kernel_error.h"
#include "occt/kernel_process.h"
#include "occt/refs.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/body_guard.h"
#include "rebuild/body_keys.h"
#include "rebuild/derive.h"
#include "rebuild/driver.h"
#include "rebuild/kernel_caches.h"
#include "rebuild/rebuild.h"
#include "rebuild/refs.h"
#include "rebuild/state_copy.h"

namespace korvel {
BodyInfo body_info(const ShapeHandle& body, std::string key) {
  BodyInfo info;
  info.key = std::move(key);
  if (const auto props = mass_properties(body)) {
    info.volume = props->volume;
    info.area = props->area;
    info.cog = props->centre;
  }
  if (const auto solids = count_solids(body); solids && *solids == 0) {
    info.volume = 0;
    info.surface = true;
  }
  if (const auto box = bounding_box(body)) info.bbox = *box;
  return info;
}

namespace {

// The test hooks' features, by the call whose rebuild they fault. A process-wide feature id made every rebuild
// beside the faulted one that has a feature of that id fail there too, and answer with another body than alone.
std::mutex g_stall_mutex;
std::map<std::uint64_t, std::string> g_stall_at;
std::map<std::uint64_t, std::string> g_out_of_memory_at;
std::map<std::uint64_t, std::pair<std::string, std::function<void()>>> g_act_inside;

bool hooked_at(const std::map<std::uint64_t, std::string>& hooks, const std::string& id) {
  const std::uint64_t call = kernel_operation_tag();
  if (call == 0) return false;
  std::lock_guard lock(g_stall_mutex);
  const auto at = hooks.find(call);
  return at != hooks.end() && at->second == id;
}

bool stalls_at(const std::string& id) { return hooked_at(g_stall_at, id); }

bool runs_out_of_memory_at(const std::string& id) { return hooked_at(g_out_of_memory_at, id); }

void act_inside(const std::string& id) {
  const std::uint64_t call = kernel_operation_tag();
  if (call == 0) return;
  std::function<void()> act;
  {
    std::lock_guard lock(g_stall_mutex);
    const auto at = g_act_inside.find(call);
    if (at == g_act_inside.end() || at->second.first != id) return;
    act = at->second.second;
  }
  act();
}

// A feature whose work could not get the memory it asked for fails alone; the process notes it, so
// its owner can replace it once it falls idle.
Result<void> rebuild_feature_within_memory(const Feature& feature, RebuildState& state) {
  try {
    if (runs_out_of_memory_at(feature.id)) throw std::bad_alloc();
    return rebuild_feature(feature, state);
  } catch (const std::bad_alloc&) {
    note_kernel_out_of_memory();
    return fail(std::string(kNotEnoughMemory));
  }
}

bool listed(std::span<const std::string> ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A feature that ran past the time limit in an earlier kernel process, which had to be ended for it, is
// not run again: it would only end this one too.
Result<void> fail_as_overran() {
  count_kernel_overrun();
  return fail(kernel_time_limit_text());
}

// The work features and the sketches (their projected entities), whose references the page stores with the
// names they resolved to.
bool keeps_reference_names(const Kind& kind) {
  return std::holds_alternative<WorkPlane>(kind) || std::holds_alternative<WorkAxis>(kind) ||
         std::holds_alternative<Sketch>(kind);
}

// Whether the feature takes material away from bodies, so that it may take all of a body's: a cut or an intersect,
// a split, a hole, a thread, an engraving, a sheet-metal cut.
bool takes_material_away(const Kind& kind) {
  return std::visit(
      [](const auto& f) {
        using K = std::decay_t<decltype(f)>;
        if constexpr (requires { f.operation; })
          return f.operation == Op::Cut || f.operation == Op::Intersect;
        else
          return std::is_same_v<K, Split> || std::is_same_v<K, Hole> || std::is_same_v<K, Thread> ||
                 std::is_same_v<K, Emboss> || std::is_same_v<K, SmCut>;
      },
      kind);
}

bool names_a_body(const std::vector<std::optional<GeoSrc>>& refs) {
  for (const auto& r : refs)
    if (r && r->body) return true;
  return false;
}

}  // namespace

std::string crashed_feature_text(const Feature& feature) {
  const std::string* path = nullptr;
  if (const auto* import = std::get_if<Import>(&feature.kind)) path = &import->path;
  if (const auto* derive = std::get_if<Derive>(&feature.kind)) path = &derive->path;
  const std::string stopped = "the geometry kernel stopped while ";
  if (!path) return stopped + "building this feature";
  const std::size_t slash = path->find_last_of('/');
  const std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
  return stopped + (std::holds_alternative<Import>(feature.kind) ? "importing " : "deriving from ") + name +
         "; the file may be damaged";
}

bool fails_for_ended_processes(const Feature& feature, OverranFeatures overran) {
  return !feature.suppressed && (listed(overran.overran, feature.id) || listed(overran.crashed, feature.id));
}

void run_feature_with_status(const Feature& feature, RebuildState& state, std::vector<std::string>& keys,
                             std::vector<FeatureStatus>& statuses, OverranFeatures overran) {
  FeatureStatus status;
  status.id = feature.id;
  if (feature.suppressed) {
    statuses.push_back(std::move(status));
    return;
  }
  const std::vector<int32_t> old_handles = handle_ids(state.bodies);
  bool put_back = false;
  auto result = [&]() -> Result<void> {
    // Names the feature to the watchdog, which blames an operation that ignores the time limit on it.
    const KernelOperationLabel label(feature.id);
    if (listed(overran.overran, feature.id)) return fail_as_overran();
    if (listed(overran.crashed, feature.id)) return fail(crashed_feature_text(feature));
    // Taken before the feature's clock starts, so that taking it never counts against the feature.
    auto before = StateBefore::take(state);
    if (!before) return std::move(before).take_error();
    // The feature is one operation on one clock, its arm's own work and every kernel call alike: past the
    // limit the kernel's algorithms break off, and work that does not stop is seen by the watchdog, however
    // the arm divides it.
    const BodiesBefore given = bodies_before(state.bodies);
    const KernelOperation operation;
    if (stalls_at(feature.id)) raise_kernel_fault(KernelFault::stall);
    state.feature = feature.id;
    state.keys = &keys;
    auto done = rebuild_feature_within_memory(feature, state);
    act_inside(feature.id);
    // Past the limit the kernel's calls fail, and an arm that makes do without one (a measure it skips) would
    // build something that depends on the clock: the feature fails, whatever its arm made of it, and what the
    // arm put into the state goes, as a failing arm leaves nothing there.
    if (operation.overran() && (done || done.error() != kNotEnoughMemory)) {
      if (done) {
        std::move(*before).restore(state);
        put_back = true;
      }
      return fail(kernel_time_limit_text());
    }
    // Whatever the arm made of it, a body that holds nothing is a failure, put back as a failing arm leaves it.
    if (done) {
      if (auto held = check_left_bodies(given, state.bodies, failure_word(kind_tag(feature.kind)),
                                        takes_material_away(feature.kind));
          !held) {
        std::move(*before).restore(state);
        put_back = true;
        return held;
      }
    }
    return done;
  }();
  // A failed feature reports no picks: the page keeps them as they are stored, so the feature comes back as
  // it was once whatever made it fail is undone.
  auto picks = std::exchange(state.picks, {});
  if (!result) {
    status.ok = false;
    status.error = result.error();
  } else {
    status.warning = std::move(state.warning);
    if (!picks.empty()) status.picks = std::move(picks);
  }
  state.warning.reset();
  // Put back, the bodies are the ones before the feature under handles of their own: their keys stand.
  if (!put_back) keys = update_body_keys(feature.id, old_handles, keys, handle_ids(state.bodies));

  if (auto it = state.moved.find(feature.id); it != state.moved.end()) {
    status.plane_origin = it->second.plane_origin;
    status.attach_point = it->second.attach_point;
    state.moved.erase(it);
  }
  const auto refs = feature_references(feature.kind);
  if (names_a_body(refs)) {
    // A work plane or axis stands on the surface of its face, whatever cut it in pieces; a projection needs the edge.
    const bool whole_surface =
        std::holds_alternative<WorkPlane>(feature.kind) || std::holds_alternative<WorkAxis>(feature.kind);
    auto found = refind_references(refs, state.bodies, &keys, reference_search_distance(state.bodies), whole_surface);
    status.refs = std::move(found.refs);
    // A work plane, a work axis or a sketch's projection keeps the names of its picks, as a dress-up does, and
    // fails as loudly when one is lost: left where it was, it would carry on silently on an element that moved
    // away from it, and taken to the nearest, on another element.
    if (keeps_reference_names(feature.kind) && status.ok) {
      if (found.error) {
        status.ok = false;
        status.error = std::move(found.error);
        status.warning.reset();
      } else if (!found.picks.empty()) {
        status.picks = std::move(found.picks);
      }
    }
  }
  statuses.push_back(std::move(status));
}

void stall_at_feature(std::uint64_t call, std::string id) {
  std::lock_guard lock(g_stall_mutex);
  g_stall_at[call] = std::move(id);
}

void run_out_of_memory_at_feature(std::uint64_t call, std::string id) {
  std::lock_guard lock(g_stall_mutex);
  g_out_of_memory_at[call] = std::move(id);
}

void act_inside_feature(std::uint64_t call, std::string id, std::function<void()> act) {
  std::lock_guard lock(g_stall_mutex);
  g_act_inside[call] = {std::move(id), std::move(act)};
}

void finish_output(RebuildState& state, const std::vector<std::string>& keys, const DeriveSession& session,
                   RebuildOutput& out) {
  if (state.sheet.has_sheet()) {
    const KernelOperation operation;
    auto flat = develop_flat_pattern(state.sheet);
    if (flat)
      out.flat = std::move(*flat);
    else
      out.flat_error = operation.overran() ? kernel_time_limit_text() : flat.error();
  }
  out.infos.reserve(state.bodies.size());
  for (size_t i = 0; i < state.bodies.size(); ++i) out.infos.push_back(body_info(state.bodies[i], keys[i]));
  out.bodies = std::move(state.bodies);
  out.files_read = session.files_read();
}

RebuildOutput rebuild_document(const Document& doc, unsigned depth, OverranFeatures overran) {
  DeriveSession session;
  return rebuild_document(doc, depth, session, overran);
}

RebuildOutput rebuild_document(const Document& doc, unsigned depth, DeriveSession& session, OverranFeatures overran) {
  RebuildState state;
  state.meshes = &doc.meshes;
  state.depth = depth;
  state.session = &session;
  RebuildOutput out;
  std::vector<std::string> keys;
  out.features.reserve(doc.features.size());
  const KernelCachesForRebuild caches;
  for (const Feature& feature : doc.features) run_feature_with_status(feature, state, keys, out.features, overran);
  finish_output(state, keys, session, out);
  return out;
}

DerivedBuild rebuild_derived(const Document& doc, unsigned depth, DeriveSession& session) {
  RebuildState state;
  state.meshes = &doc.meshes;
  state.depth = depth;
  state.session = &session;
  // A derived part is wanted for its bodies alone: no statuses or re-found references. Its keys are kept all the
  // same, for its picks name their bodies by them.
  std::vector<std::string> keys;
  const KernelCachesForRebuild caches;
  for (const Feature& feature : doc.features) {
    state.feature = feature.id;
    state.keys = &keys;
    // Its faces are named after its own features, as when the part is open, not after the derive feature.
    const NamingFeature naming(feature.id);
    if (!feature.suppressed) {
      const std::vector<int32_t> old_handles = handle_ids(state.bodies);
      (void)rebuild_feature(feature, state);
      keys = update_body_keys(feature.id, old_handles, keys, handle_ids(state.bodies));
    }
    state.moved.clear();
    state.picks.clear();
  }
  state.keys = nullptr;
  return {std::move(state.bodies), state.reach};
}

}  // namespace korvel
