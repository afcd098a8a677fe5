// The rebuild loop: features in order, statuses, body keys, re-found references and body properties.
#include <variant>

#include "occt/bindings.h"
#include "occt/body_refs.h"
#include "rebuild/apply.h"
#include "rebuild/arms.h"
#include "rebuild/body_keys.h"
#include "rebuild/derive.h"
#include "rebuild/driver.h"
#include "rebuild/rebuild.h"
#include "rebuild/refs.h"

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

bool names_a_body(const std::vector<std::optional<GeoSrc>>& refs) {
  for (const auto& r : refs)
    if (r && r->body) return true;
  return false;
}

}  // namespace

void run_feature_with_status(const Feature& feature, RebuildState& state, std::vector<std::string>& keys,
                             std::vector<FeatureStatus>& statuses) {
  FeatureStatus status;
  status.id = feature.id;
  if (feature.suppressed) {
    statuses.push_back(std::move(status));
    return;
  }
  const std::vector<int32_t> old_handles = handle_ids(state.bodies);
  auto result = rebuild_feature(feature, state);
  if (!result) {
    status.ok = false;
    status.error = result.error();
  }
  keys = update_body_keys(feature.id, old_handles, keys, handle_ids(state.bodies));

  if (auto it = state.moved.find(feature.id); it != state.moved.end()) {
    status.plane_origin = it->second.plane_origin;
    status.attach_point = it->second.attach_point;
    state.moved.erase(it);
  }
  const auto refs = feature_references(feature.kind);
  if (names_a_body(refs)) status.refs = refind_references(refs, state.bodies, reference_search_distance(state.bodies));
  statuses.push_back(std::move(status));
}

void finish_output(RebuildState& state, const std::vector<std::string>& keys, const DeriveSession& session,
                   RebuildOutput& out) {
  if (state.sheet.has_sheet()) {
    auto flat = develop_flat_pattern(state.sheet);
    if (flat)
      out.flat = std::move(*flat);
    else
      out.flat_error = flat.error();
  }
  out.infos.reserve(state.bodies.size());
  for (size_t i = 0; i < state.bodies.size(); ++i) out.infos.push_back(body_info(state.bodies[i], keys[i]));
  out.bodies = std::move(state.bodies);
  out.files_read = session.files_read();
}

RebuildOutput rebuild_document(const Document& doc, unsigned depth) {
  DeriveSession session;
  return rebuild_document(doc, depth, session);
}

RebuildOutput rebuild_document(const Document& doc, unsigned depth, DeriveSession& session) {
  RebuildState state;
  state.meshes = &doc.meshes;
  state.depth = depth;
  state.session = &session;
  RebuildOutput out;
  std::vector<std::string> keys;
  out.features.reserve(doc.features.size());
  for (const Feature& feature : doc.features) run_feature_with_status(feature, state, keys, out.features);
  finish_output(state, keys, session, out);
  return out;
}

DerivedBuild rebuild_derived(const Document& doc, unsigned depth, DeriveSession& session) {
  RebuildState state;
  state.meshes = &doc.meshes;
  state.depth = depth;
  state.session = &session;
  // A derived part is wanted for its bodies alone: no statuses, keys or re-found references.
  for (const Feature& feature : doc.features) {
    if (!feature.suppressed) (void)rebuild_feature(feature, state);
    state.moved.clear();
  }
  return {std::move(state.bodies), state.reach};
}

}  // namespace korvel
