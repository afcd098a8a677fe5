// The triage of the calls a kernel worker held when it ended.
#include "orphan_triage.h"

#include <algorithm>

namespace korvel {

OrphanFate triage_orphan(const OrphanFacts& facts) {
  if (!facts.greeted) return OrphanFate::start_failed;
  if (facts.ending) return OrphanFate::stopped;
  if (facts.overran_at) {
    // The rebuild is kept, all but the feature that would not stop.
    const std::string_view feature = *facts.overran_at;
    const auto& before = facts.overran_before;
    if (facts.command == "rebuild" && !feature.empty() && before.size() < kMaxOverranFeatures &&
        std::find(before.begin(), before.end(), feature) == before.end())
      return OrphanFate::again_failing_one;
    return OrphanFate::overran;
  }
  if (facts.ended_for_overrun) return OrphanFate::again;  // it was not this call's fault
  if (facts.deaths >= 1) return OrphanFate::stopped;      // the second death is blamed on it
  return OrphanFate::one_by_one;
}

}  // namespace korvel
