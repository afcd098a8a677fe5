// The kernel worker: a second process of this program that runs the kernel commands (rebuild,
// export_model, project_views, assembly_request), started and watched over by the host, so a fault
// or a runaway operation in the geometry kernel costs the calls in flight and never the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace korvel {

// The setting KORVEL_KERNEL_TIME_LIMIT (environment): the seconds one kernel operation may run,
// 60 by default, 0 for no limit. A value that is not a number of seconds keeps the default.
inline constexpr double kDefaultKernelTimeLimit = 60.0;
// The exit code of a worker that ends because it ran out of memory, once its calls are answered.
inline constexpr int kExitRanOutOfMemory = 75;
double kernel_time_limit_setting();

// How long past the limit an operation that ignores its break may go on before the worker is ended.
double kernel_overrun_grace(double limit);

// What a kernel command was doing and what became of its call, for the texts of a call the worker could
// not finish; "working" and "nothing was changed" for any other name.
struct KernelCommandWords {
  std::string_view doing, outcome;
  // What the longer time a call was allowed is ("this export was given"), and how to go on after a worker stopped
  // or ran past its time (empty: nothing more to say).
  std::string_view given = "this call was given", again_stopped = {}, again_overran = {};
};
KernelCommandWords kernel_command_words(std::string_view name);

// The answers of calls that the worker could not finish.
// "the geometry kernel stopped while rebuilding; nothing was changed"
std::string worker_stopped_text(std::string_view command);
// "the geometry kernel ran past its time limit of 60 s while rebuilding and was restarted; nothing was changed"; a
// call allowed longer says how long ("ran past the 300 s this export was given"). A command that says how to go on
// adds it ("...; the file was not written: export again once ...").
std::string worker_overran_text(std::string_view command, double limit, double allowed = 0);
// "the geometry kernel could not be started: <reason>"
std::string worker_start_failed_text(std::string_view reason);

// For a rebuild the host sends again after a worker ended at one of its features: the features that ran past the
// time limit, and those running when the worker stopped. They fail instead of running.
struct EndedFeatureIds {
  std::vector<std::string> overran;
  std::vector<std::string> crashed;
};

struct KernelWorkerOptions {
  std::string program = "/proc/self/exe";  // started as `program --kernel-worker 3 ...`
  double time_limit = kDefaultKernelTimeLimit;
  bool test_hooks = false;  // lets calls ask the worker for a fault (the "__fault" argument)
};

// Keeps one long-lived worker process and carries calls to it, several at once.
// - A call is blamed for a worker's death only when it brings a second worker down, alone in one that started
//   for it: after a death the calls the worker held are sent again to a new worker one at a time (later calls
//   wait behind them, and one that died alone goes first), so the next death names its culprit; one that dies
//   alone in a worker that served other calls before goes on to a fresh worker, since what those calls left in
//   the process may have brought it down. A blamed rebuild is sent to the next worker with the feature it was on
//   failed ("the geometry kernel stopped while importing cycle-brep.step; the file may be damaged"), so every
//   other feature is kept; any other call, and a rebuild that was not in a feature or whose features keep
//   ending workers, is answered with worker_stopped_text. The worker tells the host each feature a rebuild
//   starts and ends, so the host knows where it died.
// - A worker ended from outside (a signal it did not raise itself: a kill, the system's out-of-memory killer)
//   says nothing against its calls: each is sent again, next to new calls, once; only a second such end counts
//   as a death.
// - A worker that ran out of memory says it is leaving: it takes no new call (one that reaches it anyway comes
//   back and goes to the next worker, started at once), answers the calls it took and ends with
//   kExitRanOutOfMemory, which counts as an end from outside for any call it still held.
// - When one of its operations runs past the time limit and ignores the break, the worker is ended and
//   the others in flight go to the new worker. A rebuild is sent again with the feature it was on
//   failed ("stopped after running past the time limit of N s"), so every other feature is kept; other
//   calls, and a rebuild whose features keep overrunning, are answered with worker_overran_text.
// - A worker with calls in flight that says nothing, its watchdog included, for longer than the limit
//   and twice the grace has stopped as a whole (frozen, stopped by a signal): it is ended as if it died.
// - The temporary file of an export whose worker died is removed.
// - A call's body may report the steps it takes (the page is shown them) and ask a longer time for one of them than
//   the limit (an export's writing, by its size): the watchdog waits that long, and a call that overruns even that
//   is answered with the time it was given.
class KernelWorker {
 public:
  explicit KernelWorker(KernelWorkerOptions options);
  ~KernelWorker();
  KernelWorker(const KernelWorker&) = delete;
  KernelWorker& operator=(const KernelWorker&) = delete;

  // The steps a call takes, as its body reports them (a step and a JSON object), told from another thread.
  using Progress = std::function<void(std::string_view step, std::string_view detail_json)>;
  // Carries a call of a kernel command; `resolve` is answered exactly once, from another thread.
  void call(std::string_view command, std::string args_json, Resolver resolve, Progress progress = {});
  // Starts the worker now unless one runs; calls start it as needed anyway.
  void start();
  // The process id of the running worker, 0 when none runs.
  int pid() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The program's one worker: this executable, with the time limit setting and, when the environment
// has KORVEL_TEST_HOOKS=1, the test hooks.
KernelWorker& kernel_worker();

// The worker's side: true when the arguments are a worker's (`--kernel-worker FD ...`), and its
// process entry, which serves the host's calls on that socket until the host goes.
bool is_kernel_worker_invocation(int argc, char** argv);
int run_kernel_worker(int argc, char** argv);

}  // namespace korvel
