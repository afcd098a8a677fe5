// The per-kind arms of the feature dispatch.
#pragma once

#include <string>

#include "common/result.h"
#include "model/document.h"
#include "rebuild/state.h"

namespace korvel {

// Evaluates one feature against the running state: success, or the feature's error text.
// What an arm changed before it failed stays for the features after it.
Result<void> rebuild_feature(const Feature& feature, RebuildState& state);

Result<void> sketch_arm(const std::string& id, const Sketch& sketch, RebuildState& state);
Result<void> sketch3d_arm(const std::string& id, const Sketch3d& sketch, RebuildState& state);
Result<void> extrude_arm(const std::string& id, const Extrude& f, RebuildState& state);
Result<void> revolve_arm(const std::string& id, const Revolve& f, RebuildState& state);
Result<void> loft_arm(const std::string& id, const Loft& f, RebuildState& state);
Result<void> thread_arm(const Thread& f, RebuildState& state);

}  // namespace korvel
