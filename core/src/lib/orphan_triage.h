// What becomes of a call that was in flight when its kernel worker ended: answered with a text, or sent again
// to the next worker, and how. A pure decision over what the host knows of the call and of the ended worker.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel {

// A rebuild whose features keep running past the limit or ending the worker one after another is given up
// after this many.
inline constexpr std::size_t kMaxOverranFeatures = 4;

// What the host knows when a worker ends, for one of the calls it held.
struct OrphanFacts {
  std::string_view command;
  // The worker had said hello: it started fine.
  bool greeted = false;
  // The program is ending: nothing is sent again.
  bool ending = false;
  // The worker was ended because one of its operations ignored the time limit's break.
  bool ended_for_overrun = false;
  // This call's operation was the one that ignored the break, with the feature it was on (empty: none named).
  std::optional<std::string_view> overran_at;
  // The worker was ended because it had stopped answering as a whole (frozen, or stopped by a signal).
  bool ended_for_silence = false;
  // The worker was ended from outside (a signal it did not raise itself: a kill, the system's out-of-memory
  // killer), or left as it planned to (it ran out of memory): nothing says this call brought it down.
  bool from_outside = false;
  // The feature this call's rebuild was working on when the worker ended (none: not in a feature).
  std::optional<std::string_view> working_on;
  // This was the only call the worker held: a worker that stopped by itself stopped on it.
  bool alone = false;
  // The worker had taken no call before this one: nothing another call left in the process (its memory, a
  // cache, a state it damaged) can have brought it down.
  bool fresh = false;
  // Workers that died earlier while this call was in flight, by themselves (or from outside once it had been
  // sent again for that already).
  int deaths = 0;
  // Workers that were ended from outside, or left, while this call was in flight.
  int ended_from_outside = 0;
  // Features of this rebuild that already overran, or were running when a worker stopped, in ended workers.
  std::span<const std::string> overran_before;
  std::span<const std::string> crashed_before;
};

enum class OrphanFate {
  start_failed,           // answered with worker_start_failed_text: the worker never started
  stopped,                // answered with worker_stopped_text: the program is ending, or the call is blamed
  overran,                // answered with worker_overran_text
  again_failing_one,      // a rebuild sent again with the feature that overran failed (added to its list)
  again_failing_crashed,  // a rebuild sent again with the feature it was on when the worker stopped failed
  again,                  // sent again next to new calls: another call ended the worker
  again_after_outside,    // sent again next to new calls, counted: the worker was ended from outside, or left
  one_by_one,             // sent again alone, its deaths counted: a death alone in a fresh worker names the culprit
};

OrphanFate triage_orphan(const OrphanFacts& facts);

}  // namespace korvel
