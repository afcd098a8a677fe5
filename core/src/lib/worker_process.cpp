// The worker's side: the kernel commands served on the host's socket, with the same task and
// blocking-pool threads as in the host, and a watchdog for operations that ignore the time limit.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "dispatcher.h"
#include "frames.h"
#include "json.h"
#include "kernel_call.h"
#include "kernel_worker.h"
#include "occt/kernel_error.h"
#include "occt/kernel_process.h"
#include "rebuild/rebuild.h"
#include "runtime.h"
#include "shared_answer.h"

namespace korvel {
namespace {

struct WorkerOptions {
  int fd = -1;
  double time_limit = kDefaultKernelTimeLimit;
  bool test_hooks = false;
};

std::optional<WorkerOptions> parse_worker_args(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--kernel-worker") != 0) return std::nullopt;
  WorkerOptions o;
  char* end = nullptr;
  const long fd = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || fd < 0) return std::nullopt;
  o.fd = static_cast<int>(fd);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--time-limit") == 0 && i + 1 < argc) {
      o.time_limit = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--test-hooks") == 0) {
      o.test_hooks = true;
    }
  }
  return o;
}

std::string_view reply_kind(Reply::Kind kind) {
  switch (kind) {
    case Reply::Kind::Json:
      return "j";
    case Reply::Kind::Bytes:
      return "b";
    case Reply::Kind::Error:
      return "e";
  }
  return "e";
}

// The one writer of the socket: replies come from many pool threads at once.
class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  void send(FrameType type, std::uint64_t id, std::string_view head, std::string_view body, int pass_fd = -1) {
    std::lock_guard lock(mutex_);
    // The host is gone: nobody waits for anything this process does any more.
    if (!write_frame(fd_, type, id, head, body, pass_fd)) std::_Exit(0);
  }

  // A reply; large raw bytes go as a sealed memory file the host maps ("m"), written before the socket is
  // taken so the other frames are not held up meanwhile.
  void reply(std::uint64_t id, const Reply& r) {
    if (r.kind == Reply::Kind::Bytes && r.body.size() >= kSharedAnswerBytes) {
      const PassedFd shared = share_answer(r.body);
      if (shared.get() >= 0) return send(FrameType::reply, id, "m", "", shared.get());
    }
    send(FrameType::reply, id, reply_kind(r.kind), r.body);
  }

 private:
  int fd_;
  std::mutex mutex_;
};

// Test hooks: a call whose arguments carry "__fault" runs that fault in place of its command (or, for the faults
// "<kind>@<feature id>", in the middle of that feature of its rebuild), so tests can crash, stall or hold the
// worker while real calls are in flight. "nap" is the odd one out: it
// rests four seconds outside any kernel operation and answers "rested", an innocent call that is slow;
// "trim" hands the free memory back before it answers "trimmed", so a test reads the resident size at
// the same point however busy the machine is (after the reply the worker does so at a moment of its own);
// "heap" answers the bytes the allocator holds for live blocks ({"inUse":N}), once the kernel's own pools
// have handed theirs back; "leak" leaves four megabytes allocated for good, the fault a memory test must see.
std::optional<std::string> requested_fault(std::string_view args_json) {
  auto v = json::parse_value(args_json);
  if (!v) return std::nullopt;
  const Value* fault = json_member(*v, "__fault");
  if (!fault || fault->type != Value::Type::String) return std::nullopt;
  return fault->s;
}

// The tally of a fault that is to happen a given number of times across workers ("__tally": a file, "__times": how
// many, 1 by default): each worker that takes its turn adds a line with its process id, so a test also learns
// from it which process is at the fault, and when.
struct FaultTally {
  std::string path;
  std::uint64_t times = 1;
};

std::optional<FaultTally> requested_tally(std::string_view args_json) {
  auto v = json::parse_value(args_json);
  if (!v) return std::nullopt;
  const Value* path = json_member(*v, "__tally");
  if (!path || path->type != Value::Type::String) return std::nullopt;
  FaultTally t{path->s};
  if (const Value* times = json_member(*v, "__times"); times && times->type == Value::Type::UInt) t.times = times->u;
  return t;
}

// Whether this process takes a turn of the fault: true, with its line added, while the tally has fewer.
bool take_turn(const FaultTally& tally) {
  const int fd = ::open(tally.path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  (void)::flock(fd, LOCK_EX);
  std::uint64_t lines = 0;
  char buf[4096];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n)
    lines += static_cast<std::uint64_t>(std::count(buf, buf + n, '\n'));
  const bool turn = lines < tally.times;
  if (turn) {
    const std::string line = std::to_string(::getpid()) + "\n";
    (void)!::write(fd, line.data(), line.size());
  }
  ::close(fd);  // lets the lock go
  return turn;
}

Reply run_fault(const std::string& fault, std::uint64_t id) {
  static const std::pair<std::string_view, KernelFault> kFaults[] = {{"segv", KernelFault::segv},
                                                                     {"abort", KernelFault::abort},
                                                                     {"stall", KernelFault::stall},
                                                                     {"slow", KernelFault::slow},
                                                                     {"oom", KernelFault::oom}};
  if (fault == "nap") {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    return Reply::json("\"rested\"");
  }
  if (fault == "trim") {
    release_free_kernel_memory();
    return Reply::json("\"trimmed\"");
  }
  if (fault == "heap") {
    release_free_kernel_memory();
    return Reply::json(R"({"inUse":)" + std::to_string(kernel_heap_in_use()) + "}");
  }
  if (fault == "leak") {
    // in blocks below the mapping threshold, as a rebuild's own allocations are, each one written to
    constexpr std::size_t kBlock = 64 << 10;
    static auto* kept = new std::vector<std::unique_ptr<char[]>>();  // never freed, as a leak's blocks are
    static std::mutex keeping;
    const std::lock_guard<std::mutex> one_at_a_time(keeping);
    for (std::size_t i = 0; i < (4u << 20) / kBlock; ++i) {
      kept->push_back(std::make_unique<char[]>(kBlock));
      std::memset(kept->back().get(), 1, kBlock);
    }
    return Reply::json("\"leaked\"");
  }
  for (const auto& [name, kind] : kFaults) {
    if (fault != name) continue;
    set_kernel_operation_tag(id);
    raise_kernel_fault(kind);
    set_kernel_operation_tag(0);
    return Reply::error(last_kernel_error());
  }
  return Reply::error("no such fault: " + fault);
}

// Whether the call's operation, past the limit and the grace, is also past the longer time its call was allowed
// (CallAllowance), and the grace after it.
bool past_allowance(std::uint64_t tag, double limit, double grace) {
  const double allowed = call_allowance(tag);
  if (!(allowed > limit)) return true;
  const auto later = overdue_kernel_operations(allowed - limit + grace);
  return std::find(later.begin(), later.end(), tag) != later.end();
}

// Reports each call whose operation ran past the limit (or its call's longer allowance) and the grace, with the
// feature it was on; the host then ends this process. Between reports it tells the host the process still runs, so
// the host can tell a worker that stopped as a whole from one that works.
void watch_overruns(Channel& channel, double limit) {
  const double grace = kernel_overrun_grace(limit);
  const auto poll = std::chrono::duration<double>(std::clamp(limit / 10, 0.02, 0.5));
  std::set<std::uint64_t> reported;
  for (;;) {
    std::this_thread::sleep_for(poll);
    for (std::uint64_t tag : overdue_kernel_operations(grace))
      if (!reported.contains(tag) && past_allowance(tag, limit, grace)) {
        reported.insert(tag);
        channel.send(FrameType::overdue, tag, kernel_operation_label(tag), "");
      }
    channel.send(FrameType::alive, 0, "", "");
  }
}

}  // namespace

bool is_kernel_worker_invocation(int argc, char** argv) { return parse_worker_args(argc, argv).has_value(); }

int run_kernel_worker(int argc, char** argv) {
  const std::optional<WorkerOptions> options = parse_worker_args(argc, argv);
  if (!options || ::fcntl(options->fd, F_SETFD, FD_CLOEXEC) != 0) return 2;
  // No core file: writing one for a worker that holds gigabytes takes seconds, and the host hears of the
  // death, and answers the page, only once the process is gone.
  const struct rlimit no_core { 0, 0 };
  (void)::setrlimit(RLIMIT_CORE, &no_core);
  install_kernel_signal_handling();
  tune_kernel_allocator();
  warm_up_kernel();
  set_kernel_time_limit(options->time_limit);

  static Channel* channel = new Channel(options->fd);  // pool threads may still reply at exit
  channel->send(FrameType::hello, static_cast<std::uint64_t>(::getpid()), kWorkerProtocol, "");
  // The host hears of each feature a call's rebuild starts and ends: should this process die inside one, the
  // host knows which, and the next worker fails that feature alone.
  listen_to_kernel_operation_labels(
      [](std::uint64_t tag, std::string_view label) { channel->send(FrameType::working, tag, label, ""); });
  // The page is shown the steps of a long call (an export's rebuilding and writing).
  listen_to_call_progress([](std::uint64_t tag, std::string_view step, std::string_view detail) {
    channel->send(FrameType::progress, tag, step, detail);
  });
  if (options->time_limit > 0) std::thread(watch_overruns, std::ref(*channel), options->time_limit).detach();

  // Memory that calls freed goes back to the system once none runs, so the worker's resident size
  // follows what it keeps (the rebuild and mesh caches) rather than the largest call it ever served.
  static std::atomic<int> running{0};
  // A process whose allocations once failed may have its heap in a poor state: it says it is leaving before any
  // answer after that (so the host sends no call after the answer to a process about to end), takes no new call,
  // and ends once its calls are answered; the host starts a fresh one meanwhile.
  static std::atomic<bool> leaving{false};
  static auto say_leaving = [] {
    if (!leaving.exchange(true)) channel->send(FrameType::leaving, 0, "", "");
  };
  // The features to fail instead of running, for the call that comes next.
  EndedFeatureIds ended;
  std::uint64_t ended_of = 0;
  while (auto frame = read_frame(options->fd)) {
    if (frame->type == FrameType::overran || frame->type == FrameType::crashed) {
      if (frame->id != ended_of) ended = {};
      ended_of = frame->id;
      (frame->type == FrameType::overran ? ended.overran : ended.crashed).push_back(std::move(frame->head));
      continue;
    }
    if (frame->type != FrameType::call) break;
    const std::uint64_t id = frame->id;
    EndedFeatureIds skipped;
    if (ended_of == id) std::swap(skipped, ended);
    if (kernel_ran_out_of_memory()) {
      say_leaving();
      channel->send(FrameType::declined, id, "", "");
      if (running.load() == 0) std::_Exit(kExitRanOutOfMemory);
      continue;
    }
    running.fetch_add(1);
    Resolver resolve = [id](Reply r) {
      if (kernel_ran_out_of_memory()) say_leaving();
      channel->reply(id, r);
      r = Reply();
      if (running.fetch_sub(1) != 1) return;
      if (kernel_ran_out_of_memory()) std::_Exit(kExitRanOutOfMemory);
      release_free_kernel_memory();
    };
    if (options->test_hooks) {
      auto fault = requested_fault(frame->body);
      // "stall@<feature id>": the call runs as usual until its rebuild reaches that feature, and hangs there.
      if (fault && fault->rfind("stall@", 0) == 0) {
        stall_at_feature(id, fault->substr(6));
        fault.reset();
      }
      // "oom@<feature id>": the rebuild runs out of memory at that feature.
      if (fault && fault->rfind("oom@", 0) == 0) {
        run_out_of_memory_at_feature(id, fault->substr(4));
        fault.reset();
      }
      // "slow_write@<seconds>": the call runs as usual, and holds its long step (an export's writing) that long.
      if (fault && fault->rfind("slow_write@", 0) == 0) {
        slow_step_for_test(id, std::strtod(fault->c_str() + 11, nullptr));
        fault.reset();
      }
      // "hold@<feature id>" and "segv@<feature id>": in the middle of that feature the process waits there
      // until it is ended from outside, or faults, as many times as its tally allows (every time without one).
      if (fault && (fault->rfind("hold@", 0) == 0 || fault->rfind("segv@", 0) == 0)) {
        const bool hold = fault->front() == 'h';
        act_inside_feature(id, fault->substr(5), [hold, tally = requested_tally(frame->body)] {
          if (tally && !take_turn(*tally)) return;
          if (!hold) raise_kernel_fault(KernelFault::segv);
          for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        });
        fault.reset();
      }
      if (fault) {
        run_blocking(
            "fault", [id, fault = *fault] { return run_fault(fault, id); }, std::move(resolve));
        continue;
      }
    }
    if (!run_kernel_command(frame->head, std::move(frame->body), id, std::move(skipped), resolve))
      resolve(Reply::error(command_not_found_text(frame->head)));
  }
  // The host has gone (or broke the stream): calls still running have nobody to answer.
  std::_Exit(0);
}

}  // namespace korvel
