// The fate of a call in flight when its kernel worker ended: answered with which text, or sent again how.
#include "orphan_triage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvel {
namespace {

// Feeds a table of situations to triage_orphan and compares the fate it returns with the one the
// row expects. A row states only how it departs from the defaults: a rebuild, in a worker that had
// greeted, with no deaths before. The loop copies the row into an OrphanFacts built anew, so
// nothing carries over from one row to the next. The rows use designated initializers, which C++
// takes only in the order of declaration, so moving a field here means reordering the rows that
// set it.
struct Case {
  // Printed when the check fails, and the only thing that tells which row it was.
  const char* name;
  std::string command = "rebuild";
  bool greeted = true;
  bool ending = false;
  // Set without overran_at, it means the overrun was another call's: this one is sent again, even
  // with a death already counted.
  bool ended_for_overrun = false;
  // Three states count here. Unset is no overrun of this call, "e1" names the feature to fail, and
  // "" is an overrun with no feature known, which cannot be sent again without its culprit and so
  // ends as overran.
  std::optional<std::string> overran_at;
  bool ended_for_silence = false;
  // Excuses a call only for the first such end, and yields to an overrun or to a worker that never
  // greeted.
  bool from_outside = false;
  // Lets the blame fall on one feature instead of the whole call, but for a rebuild only:
  // project_views with the same facts is stopped.
  std::optional<std::string> working_on;
  bool alone = false;
  // Blame needs this together with alone and an earlier death. With deaths at 2 but fresh false, a
  // lone call still goes one_by_one.
  bool fresh = false;
  // Counts the deaths before the one being judged, so a row about a second death holds 1.
  int deaths = 0;
  // Also counts earlier ends only: 0 gives again_after_outside, while 1 makes the present end
  // count as an ordinary death.
  int ended_from_outside = 0;
  // Features already set to fail for overrunning. A name found here again means that failing it
  // did not help, so the rebuild is given up.
  std::vector<std::string> overran_before;
  // The same for features that stopped the worker. Its length adds to that of overran_before: two
  // and two already fill the bound, and e5 is then stopped.
  std::vector<std::string> crashed_before;
  // Has no initializer of its own, so a row that leaves it out still compiles and expects the
  // enum's zero value.
  OrphanFate fate;
};

TEST(OrphanTriage, EachCallInFlightGetsTheFateOfWhatBefellItsWorker) {
  using F = OrphanFate;
  // Four failed features are the most a rebuild may carry; with these behind it, a fifth gives it
  // up.
  const std::vector<std::string> four = {"e1", "e2", "e3", "e4"};
  // Several rows set two facts that would lead to different fates, to fix which one wins. For
  // example, ending with overran_at "e1" gives stopped, though the overrun alone would give
  // again_failing_one.
  const Case cases[] = {
      {.name = "a worker that never said hello did not start", .greeted = false, .fate = F::start_failed},
      {.name = "not started, even for an overrun", .greeted = false, .overran_at = "e1", .fate = F::start_failed},
      {.name = "the program is ending", .ending = true, .fate = F::stopped},
      {.name = "the program is ending, even for an overrun", .ending = true, .overran_at = "e1", .fate = F::stopped},
      {.name = "a rebuild's feature overran: sent again without it", .overran_at = "e1", .fate = F::again_failing_one},
      {.name = "the third feature to overrun is still failed alone",
       .ended_for_overrun = true,
       .overran_at = "e3",
       .overran_before = {"e1", "e2"},
       .fate = F::again_failing_one},
      {.name = "the fifth feature to overrun gives the rebuild up",
       .overran_at = "e5",
       .overran_before = four,
       .fate = F::overran},
      {.name = "a feature that overran again, though it was to fail",
       .overran_at = "e1",
       .overran_before = {"e1"},
       .fate = F::overran},
      {.name = "an overrun with no feature named", .overran_at = "", .fate = F::overran},
      {.name = "another command's overrun", .command = "export_model", .overran_at = "e1", .fate = F::overran},
      {.name = "a call held while another overran is not to blame",
       .ended_for_overrun = true,
       .deaths = 1,
       .fate = F::again},
      {.name = "the first death: sent again one at a time", .fate = F::one_by_one},
      // A call is blamed only for a second worker that dies under it alone: the first could have died of anything.
      {.name = "a lone call's first death: sent again alone", .alone = true, .fate = F::one_by_one},
      {.name = "any command alone", .command = "export_model", .alone = true, .fate = F::one_by_one},
      {.name = "a lone rebuild's first death in a feature: sent again with it",
       .working_on = "i1",
       .alone = true,
       .fate = F::one_by_one},
      {.name = "the second death alone is blamed on the call",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .fate = F::stopped},
      {.name = "any command's second death alone",
       .command = "project_views",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .fate = F::stopped},
      {.name = "a second death beside other calls: one at a time again", .deaths = 1, .fate = F::one_by_one},
      // A worker that served other calls first may have died of what they left in it (their memory, a cache, a
      // state they damaged): a death there alone is not enough, the call goes on to a fresh worker.
      {.name = "a second death alone in a worker that served calls before: on to a fresh one",
       .alone = true,
       .deaths = 1,
       .fate = F::one_by_one},
      {.name = "a rebuild's second death in a feature of a worker used before: on to a fresh one",
       .working_on = "i1",
       .alone = true,
       .deaths = 2,
       .fate = F::one_by_one},
      {.name = "a third death, the second alone in a fresh worker: blamed",
       .working_on = "i1",
       .alone = true,
       .fresh = true,
       .deaths = 2,
       .fate = F::again_failing_crashed},
      {.name = "a fresh worker's first death, alone: sent again alone",
       .working_on = "i1",
       .alone = true,
       .fresh = true,
       .fate = F::one_by_one},
      {.name = "the second death of a rebuild in a feature: sent again without it",
       .working_on = "i1",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .fate = F::again_failing_crashed},
      {.name = "a second feature stopping the worker is failed too",
       .working_on = "f2",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .crashed_before = {"i1"},
       .fate = F::again_failing_crashed},
      {.name = "a feature that was to fail stopped the worker anyway",
       .working_on = "i1",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .crashed_before = {"i1"},
       .fate = F::stopped},
      {.name = "the fifth feature to stop the worker gives the rebuild up",
       .working_on = "e5",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .crashed_before = four,
       .fate = F::stopped},
      {.name = "overruns and stops count against one bound",
       .working_on = "e5",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .overran_before = {"e1", "e2"},
       .crashed_before = {"e3", "e4"},
       .fate = F::stopped},
      {.name = "a feature of a rebuild beside other calls: one at a time first",
       .working_on = "i1",
       .fate = F::one_by_one},
      {.name = "a frozen worker is not blamed on its lone call at once",
       .ended_for_silence = true,
       .working_on = "i1",
       .alone = true,
       .fate = F::one_by_one},
      {.name = "a frozen worker's second death alone is",
       .ended_for_silence = true,
       .working_on = "i1",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .fate = F::again_failing_crashed},
      {.name = "another command in a feature is answered",
       .command = "project_views",
       .working_on = "x",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .fate = F::stopped},
      // Ended from outside (a kill, the out-of-memory killer) or leaving as planned: nothing against its calls.
      {.name = "a lone rebuild killed from outside in a feature: sent again, once",
       .from_outside = true,
       .working_on = "f1",
       .alone = true,
       .fate = F::again_after_outside},
      {.name = "killed from outside beside other calls: sent again next to them",
       .from_outside = true,
       .fate = F::again_after_outside},
      {.name = "killed from outside after a death of its own: sent again all the same",
       .from_outside = true,
       .working_on = "f1",
       .alone = true,
       .deaths = 1,
       .fate = F::again_after_outside},
      {.name = "killed from outside a second time: now a death like any",
       .from_outside = true,
       .alone = true,
       .ended_from_outside = 1,
       .fate = F::one_by_one},
      {.name = "killed from outside a second time, after a death alone: blamed",
       .from_outside = true,
       .working_on = "f1",
       .alone = true,
       .fresh = true,
       .deaths = 1,
       .ended_from_outside = 1,
       .fate = F::again_failing_crashed},
      {.name = "an end from outside while another call overran is the overrun's",
       .ended_for_overrun = true,
       .from_outside = true,
       .ended_from_outside = 1,
       .fate = F::again},
      {.name = "a feature that overran is failed whatever ended the worker",
       .overran_at = "e1",
       .from_outside = true,
       .fate = F::again_failing_one},
      {.name = "a worker killed from outside before it started did not start",
       .greeted = false,
       .from_outside = true,
       .fate = F::start_failed},
  };
  for (const Case& c : cases) {
    OrphanFacts facts;
    facts.command = c.command;
    facts.greeted = c.greeted;
    facts.ending = c.ending;
    facts.ended_for_overrun = c.ended_for_overrun;
    // Copied only when set, so that an unset value leaves the default of OrphanFacts. An empty
    // name is still copied, which the row with no feature named depends on.
    if (c.overran_at) facts.overran_at = *c.overran_at;
    facts.ended_for_silence = c.ended_for_silence;
    facts.from_outside = c.from_outside;
    if (c.working_on) facts.working_on = *c.working_on;
    facts.alone = c.alone;
    facts.fresh = c.fresh;
    facts.deaths = c.deaths;
    facts.ended_from_outside = c.ended_from_outside;
    facts.overran_before = c.overran_before;
    facts.crashed_before = c.crashed_before;
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(triage_orphan(facts), c.fate) << c.name;
  }
}

}  // namespace
}  // namespace korvel
