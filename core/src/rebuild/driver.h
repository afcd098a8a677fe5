// The steps of the rebuild loop that a rebuild starting from a kept state shares with a cold one.
#pragma once

#include <string>
#include <vector>

#include "rebuild/derive.h"
#include "rebuild/rebuild.h"
#include "rebuild/state.h"

namespace korvel {

// One feature of a top-level rebuild: evaluated unless suppressed or among the overran, with its status, the
// body keys after it and its re-found references.
void run_feature_with_status(const Feature& feature, RebuildState& state, std::vector<std::string>& keys,
                             std::vector<FeatureStatus>& statuses, OverranFeatures overran);
// Whether the feature fails without running because it ended earlier kernel processes (it overran, or one stopped
// while it ran): its failure says what befell those processes, not what the feature makes here.
bool fails_for_ended_processes(const Feature& feature, OverranFeatures overran);
// After the last feature: the sheet's flat pattern, every body measured under its key, the bodies and the files
// read moved into `out`.
void finish_output(RebuildState& state, const std::vector<std::string>& keys, const DeriveSession& session,
                   RebuildOutput& out);

}  // namespace korvel
