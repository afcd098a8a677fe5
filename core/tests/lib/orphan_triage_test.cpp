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
  int deaths = 0;
  std::vector<std::string> overran_before;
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
  };
  for (const Case& c : cases) {
    OrphanFacts facts;
    facts.command = c.command;
    facts.greeted = c.greeted;
    facts.ending = c.ending;
    facts.ended_for_overrun = c.ended_for_overrun;
    if (c.overran_at) facts.overran_at = *c.overran_at;
    facts.deaths = c.deaths;
    facts.overran_before = c.overran_before;
    EXPECT_EQ(triage_orphan(facts), c.fate) << c.name;
  }
}

}  // namespace
}  // namespace korvel
