// The fate of a call in flight when its kernel worker ended: answered with which text, or sent again how.
#include "orphan_triage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvel {
namespace {

struct Case {
  const char* name;
  std::string command = "rebuild";
  bool greeted = true;
  bool ending = false;
  bool ended_for_overrun = false;
  std::optional<std::string> overran_at;
  bool ended_for_silence = false;
  std::optional<std::string> working_on;
  bool alone = false;
  int deaths = 0;
  std::vector<std::string> overran_before;
  std::vector<std::string> crashed_before;
  OrphanFate fate;
};

TEST(OrphanTriage, EachCallInFlightGetsTheFateOfWhatBefellItsWorker) {
  using F = OrphanFate;
  const std::vector<std::string> four = {"e1", "e2", "e3", "e4"};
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
      {.name = "the second death is blamed on the call", .deaths = 1, .fate = F::stopped},
      {.name = "any command's second death", .command = "project_views", .deaths = 1, .fate = F::stopped},
      // A worker that dies holding one call died of it: answered at once, not tried again.
      {.name = "a lone call's worker stopped: answered at once", .alone = true, .fate = F::stopped},
      {.name = "any command alone", .command = "export_model", .alone = true, .fate = F::stopped},
      {.name = "a lone rebuild stopped in a feature: sent again without it",
       .working_on = "i1",
       .alone = true,
       .fate = F::again_failing_crashed},
      {.name = "the second death of a rebuild in a feature: sent again without it",
       .working_on = "i1",
       .deaths = 1,
       .fate = F::again_failing_crashed},
      {.name = "a second feature stopping the worker is failed too",
       .working_on = "f2",
       .alone = true,
       .crashed_before = {"i1"},
       .fate = F::again_failing_crashed},
      {.name = "a feature that was to fail stopped the worker anyway",
       .working_on = "i1",
       .alone = true,
       .crashed_before = {"i1"},
       .fate = F::stopped},
      {.name = "the fifth feature to stop the worker gives the rebuild up",
       .working_on = "e5",
       .alone = true,
       .crashed_before = four,
       .fate = F::stopped},
      {.name = "overruns and stops count against one bound",
       .working_on = "e5",
       .alone = true,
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
      {.name = "another command in a feature is answered",
       .command = "project_views",
       .working_on = "x",
       .alone = true,
       .fate = F::stopped},
  };
  for (const Case& c : cases) {
    OrphanFacts facts;
    facts.command = c.command;
    facts.greeted = c.greeted;
    facts.ending = c.ending;
    facts.ended_for_overrun = c.ended_for_overrun;
    if (c.overran_at) facts.overran_at = *c.overran_at;
    facts.ended_for_silence = c.ended_for_silence;
    if (c.working_on) facts.working_on = *c.working_on;
    facts.alone = c.alone;
    facts.deaths = c.deaths;
    facts.overran_before = c.overran_before;
    facts.crashed_before = c.crashed_before;
    EXPECT_EQ(triage_orphan(facts), c.fate) << c.name;
  }
}

}  // namespace
}  // namespace korvel
