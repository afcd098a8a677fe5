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
    if (facts.command == "rebuild" && !feature.empty() &&
        before.size() + facts.crashed_before.size() < kMaxOverranFeatures &&
        std::find(before.begin(), before.end(), feature) == before.end())
      return OrphanFate::again_failing_one;
    return OrphanFate::overran;
  }
  if (facts.ended_for_overrun) return OrphanFate::again;  // it was not this call's fault
  // A worker ended from outside, or leaving as planned, is no sign against its calls: each is tried once more in the
  // next worker. Only should that be ended too does the call count as one that may bring workers down.
  if (facts.from_outside && facts.ended_from_outside == 0) return OrphanFate::again_after_outside;
  // A call is blamed only for the second worker to die under it, and only when it was alone in that one and the
  // worker had started for it, so nothing else there, nor anything an earlier call left behind, can have brought it
  // down. A rebuild is kept, all but the feature it was on.
  if (facts.deaths >= 1 && facts.alone && facts.fresh) {
    const auto& overran = facts.overran_before;
    const auto& crashed = facts.crashed_before;
    if (facts.command == "rebuild" && facts.working_on && !facts.working_on->empty() &&
        overran.size() + crashed.size() < kMaxOverranFeatures &&
        std::find(crashed.begin(), crashed.end(), *facts.working_on) == crashed.end())
      return OrphanFate::again_failing_crashed;
    return OrphanFate::stopped;
  }
  return OrphanFate::one_by_one;
}

}  // namespace korvel
