// The host's side of the kernel worker: starting it, carrying calls, and answering for it when it stops.
#include "kernel_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "common/result.h"
#include "export_model.h"
#include "frames.h"
#include "json.h"
#include "orphan_triage.h"
#include "shared_answer.h"

extern char** environ;

namespace korvel {

double kernel_time_limit_setting() {
  const char* text = std::getenv("KORVEL_KERNEL_TIME_LIMIT");
  if (text == nullptr || *text == '\0') return kDefaultKernelTimeLimit;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds < 0) {
    std::fprintf(stderr, "korvel: KORVEL_KERNEL_TIME_LIMIT=%s is not a number of seconds; using %g\n", text,
                 kDefaultKernelTimeLimit);
    return kDefaultKernelTimeLimit;
  }
  return seconds;
}

double kernel_overrun_grace(double limit) { return std::clamp(limit / 4, 1.0, 15.0); }

KernelCommandWords kernel_command_words(std::string_view name) {
  static constexpr std::pair<std::string_view, KernelCommandWords> kWords[] = {
      {"rebuild", {"rebuilding", "nothing was changed"}},
      {"project_views", {"projecting the drawing views", "nothing was changed"}},
      {"export_model",
       {"exporting", "the file was not written", "this export was given",
        "export again; should it stop again, close other programs first, as a large part needs much memory",
        "export again once the computer is less busy, or start Korvel with KORVEL_KERNEL_TIME_LIMIT set to more "
        "seconds (0: no limit)"}},
      {"assembly_request",
       {"serving the assembly request",
        "nothing was changed",
        "this request was given",
        {},
        "try again once the computer is less busy, or start Korvel with KORVEL_KERNEL_TIME_LIMIT set to more seconds "
        "(0: no limit)"}},
  };
  for (const auto& [command, words] : kWords)
    if (command == name) return words;
  return {"working", "nothing was changed"};
}

namespace {

// The outcome, and how to go on where the command says.
std::string outcome_of(const KernelCommandWords& w, std::string_view again) {
  std::string out(w.outcome);
  if (!again.empty()) out += ": " + std::string(again);
  return out;
}

}  // namespace

std::string worker_stopped_text(std::string_view command) {
  const KernelCommandWords w = kernel_command_words(command);
  return "the geometry kernel stopped while " + std::string(w.doing) + "; " + outcome_of(w, w.again_stopped);
}

std::string worker_overran_text(std::string_view command, double limit, double allowed) {
  const KernelCommandWords w = kernel_command_words(command);
  const std::string past = allowed > limit
                               ? "the " + shortest_number(allowed) + " s " + std::string(w.given) +
                                     " (longer than the time limit of " + shortest_number(limit) + " s, for its size)"
                               : "its time limit of " + shortest_number(limit) + " s";
  return "the geometry kernel ran past " + past + " while " + std::string(w.doing) + " and was restarted; " +
         outcome_of(w, w.again_overran);
}

std::string worker_start_failed_text(std::string_view reason) {
  return "the geometry kernel could not be started: " + std::string(reason);
}

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond any real answer (a rebuild bundle of the largest form is a few hundred megabytes).
constexpr std::size_t kMostSharedAnswer = std::size_t{1} << 38;

// How long a worker whose socket has closed may take to end by itself: one that closes it by ending does so at
// once, its memory already handed back (only one that misbehaves waits this long before the host ends it).
constexpr int kEndOnItsOwnMs = 10'000;

struct Pending {
  std::string command;
  std::shared_ptr<const std::string> args;  // kept to send the call again after a restart
  Resolver resolve;
  // Told the steps the call takes (shared: it is called outside the lock while the call may be answered).
  std::shared_ptr<const KernelWorker::Progress> progress;
  // The longer time than the limit the call was allowed for a step, as its last step said (0: none).
  double allowed = 0;
  // Workers that died while this call was in flight; the second, when it held the call alone, is blamed on it.
  int deaths = 0;
  // Workers ended from outside, or leaving as planned, while this call was in flight: it is sent again once.
  int ended_from_outside = 0;
  // Features of a rebuild that ran past the limit, or were running when a worker stopped, in ended
  // workers: failed when it is sent again.
  EndedFeatureIds ended;
};

// One started worker process and the calls it holds.
struct Generation {
  pid_t pid = 0;
  int fd = -1;
  std::mutex write_mutex;
  // Guarded by the state's mutex:
  bool greeted = false;
  bool ended_for_overrun = false;
  bool ended_for_silence = false;
  // It said it takes no new call: it ends once the calls it took are answered.
  bool leaving = false;
  // Calls handed to it since it started: with one, nothing but that call ran in the process.
  int calls_taken = 0;
  Clock::time_point last_heard = Clock::now();
  std::map<std::uint64_t, Pending> pending;
  // Calls whose operation ignored the limit, with the feature it was running (empty: none named).
  std::map<std::uint64_t, std::string> overran;
  // The feature each call's rebuild works on right now, as the worker tells it.
  std::map<std::uint64_t, std::string> working;

  ~Generation() {
    if (fd >= 0) ::close(fd);
  }
};

Reply reply_of(Frame& f) {
  if (f.head == "b") return Reply::bytes(std::move(f.body));
  if (f.head == "m") {
    auto held = map_shared_answer(std::move(f.fd), kMostSharedAnswer);
    return held ? Reply::bytes(std::move(*held)) : Reply::error(held.error());
  }
  if (f.head == "e") return Reply::error(std::move(f.body));
  return Reply::json(std::move(f.body));
}

// Whether what ended a worker came from outside it: a signal it did not raise on itself (a kill, the system's
// out-of-memory killer), or its planned exit after running out of memory. The signals a process brings on itself
// are those of a bad access, a bad instruction or arithmetic, a trap and an abort; any other exit is a fault too.
bool ended_from_outside(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) == kExitRanOutOfMemory;
  if (!WIFSIGNALED(status)) return false;
  switch (WTERMSIG(status)) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGSYS:
    case SIGTRAP:
      return false;
    default:
      return true;
  }
}

// Waits for a process whose end of the socket has closed to end by itself, as one does that closes it by ending,
// for at most `ms` milliseconds; false when it did not (or cannot be watched).
bool ends_by_itself(pid_t pid, int ms) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  int n = 0;
  while ((n = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return n > 0;
}

// The "allowed" seconds a progress report carries (0: none).
double allowance_in(std::string_view detail_json) {
  auto v = json::parse_value(detail_json);
  const Value* allowed = v ? json_member(*v, "allowed") : nullptr;
  return allowed && (allowed->type == Value::Type::UInt || allowed->type == Value::Type::Int ||
                     allowed->type == Value::Type::Float)
             ? allowed->number()
             : 0;
}

std::string describe_end(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == kExitRanOutOfMemory)
    return "exit code " + std::to_string(kExitRanOutOfMemory) + ", to start afresh after running out of memory";
  if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

}  // namespace

struct KernelWorker::State : std::enable_shared_from_this<State> {
  KernelWorkerOptions options;
  mutable std::mutex mutex;
  std::shared_ptr<Generation> current;
  // Workers that said they are leaving: no new call goes to them, and they end once they have answered.
  std::vector<std::shared_ptr<Generation>> departing;
  std::uint64_t next_id = 1;
  bool stopping = false;
  bool watching = false;
  // Calls that were in flight when a worker died, and the calls that came meanwhile: sent one at a
  // time, so the next death names its culprit. Empty: calls go to the worker as they come.
  std::deque<Pending> one_by_one;

  // How long a worker with calls in flight may stay silent before it is taken for frozen: its own
  // watchdog speaks up well before, unless the whole process stopped.
  double silence_limit() const {
    return options.time_limit > 0 ? options.time_limit + 2 * kernel_overrun_grace(options.time_limit) : 0;
  }

  // Starts a worker; the caller holds `mutex`.
  Result<std::shared_ptr<Generation>> spawn_locked() {
    // A worker never starts workers: a program that does not know the worker's arguments would
    // otherwise start itself again and again.
    if (std::getenv("KORVEL_KERNEL_WORKER") != nullptr) return fail("this process is itself a kernel worker");
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return fail(std::strerror(errno));
    // The child's end becomes its descriptor 3; it must not already be 3 here, or dup2 would keep close-on-exec.
    if (sv[1] == 3) {
      const int moved = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 4);
      ::close(sv[1]);
      sv[1] = moved;
    }
    // Started through its path as given (/proc/self/exe stays this very program even once replaced
    // on disk), but named after the file, so a process list shows what it is.
    std::error_code ec;
    const std::filesystem::path shown = std::filesystem::read_symlink(options.program, ec);
    std::vector<std::string> args = {ec ? options.program : shown.string(), "--kernel-worker", "3", "--time-limit",
                                     shortest_number(options.time_limit)};
    if (options.test_hooks) args.emplace_back("--test-hooks");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string marker = "KORVEL_KERNEL_WORKER=1";
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
      if (std::strncmp(*e, "KORVEL_KERNEL_WORKER=", 21) != 0) envp.push_back(*e);
    envp.push_back(marker.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);  // nothing else of the host's leaks in
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, options.program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(sv[1]);
    if (err != 0) {
      ::close(sv[0]);
      return fail(std::strerror(err));
    }
    auto gen = std::make_shared<Generation>();
    gen->pid = pid;
    gen->fd = sv[0];
    current = gen;
    std::thread([self = shared_from_this(), gen] { self->read_replies(gen); }).detach();
    if (!watching && silence_limit() > 0) {
      watching = true;
      std::thread([weak = weak_from_this()] { watch_silence(weak); }).detach();
    }
    return gen;
  }

  // Hands a call to the running worker (starting one when none runs); the caller holds `mutex` and
  // writes the frame after letting go of it. Without a worker the call is answered at once.
  struct Send {
    std::shared_ptr<Generation> gen;
    std::uint64_t id = 0;
    std::string command;
    std::shared_ptr<const std::string> args;
    EndedFeatureIds ended;  // the features of a rebuild to fail instead of running
  };
  std::optional<Send> enqueue_locked(Pending p, std::vector<std::pair<Resolver, Reply>>& answers) {
    if (!current) {
      auto started = stopping ? Result<std::shared_ptr<Generation>>(fail("the program is ending")) : spawn_locked();
      if (!started) {
        answers.emplace_back(std::move(p.resolve), Reply::error(worker_start_failed_text(started.error())));
        return std::nullopt;
      }
    }
    Send send{current, next_id++, p.command, p.args, p.ended};
    ++current->calls_taken;
    current->pending.emplace(send.id, std::move(p));
    return send;
  }

  // Sends the next call held back for one-by-one running once nothing else is in flight.
  std::optional<Send> next_one_by_one_locked(std::vector<std::pair<Resolver, Reply>>& answers) {
    while (!one_by_one.empty() && (!current || current->pending.empty())) {
      Pending p = std::move(one_by_one.front());
      one_by_one.pop_front();
      if (auto send = enqueue_locked(std::move(p), answers)) return send;
    }
    return std::nullopt;
  }

  void deliver(std::optional<Send> send, std::vector<std::pair<Resolver, Reply>>& answers) {
    for (auto& [resolve, reply] : answers) resolve(std::move(reply));
    if (!send) return;
    // A failed write means the worker has gone: its reader answers every pending call, this one too.
    std::lock_guard write_lock(send->gen->write_mutex);
    for (const auto& feature : send->ended.overran)
      write_frame(send->gen->fd, FrameType::overran, send->id, feature, "");
    for (const auto& feature : send->ended.crashed)
      write_frame(send->gen->fd, FrameType::crashed, send->id, feature, "");
    write_frame(send->gen->fd, FrameType::call, send->id, send->command, *send->args);
  }

  void call(Pending p) {
    std::optional<Send> send;
    std::vector<std::pair<Resolver, Reply>> answers;
    {
      std::lock_guard lock(mutex);
      if (!one_by_one.empty()) {
        one_by_one.push_back(std::move(p));
        send = next_one_by_one_locked(answers);
      } else {
        send = enqueue_locked(std::move(p), answers);
      }
    }
    deliver(std::move(send), answers);
  }

  // Runs on its own thread per worker: answers replies as they come, and for the worker when it ends.
  void read_replies(const std::shared_ptr<Generation>& gen) {
    std::string ending;
    while (auto frame = read_frame(gen->fd)) {
      {
        std::lock_guard lock(mutex);
        gen->last_heard = Clock::now();
      }
      if (frame->type == FrameType::hello) {
        if (frame->head != kWorkerProtocol) {
          ending = "it speaks another protocol";
          break;
        }
        std::lock_guard lock(mutex);
        gen->greeted = true;
      } else if (frame->type == FrameType::alive) {
        continue;
      } else if (frame->type == FrameType::working) {
        // Written by this thread alone, and read by it once the worker has ended.
        if (frame->head.empty())
          gen->working.erase(frame->id);
        else
          gen->working[frame->id] = std::move(frame->head);
      } else if (frame->type == FrameType::reply) {
        Pending done;
        std::optional<Send> send;
        std::vector<std::pair<Resolver, Reply>> answers;
        {
          std::lock_guard lock(mutex);
          auto it = gen->pending.find(frame->id);
          if (it == gen->pending.end()) continue;
          done = std::move(it->second);
          gen->pending.erase(it);
          send = next_one_by_one_locked(answers);
        }
        done.resolve(reply_of(*frame));
        deliver(std::move(send), answers);
      } else if (frame->type == FrameType::leaving) {
        std::lock_guard lock(mutex);
        gen->leaving = true;
        if (current == gen) {
          current.reset();
          departing.push_back(gen);
          // The next worker starts now, so the calls that come meanwhile find it.
          if (!stopping) (void)spawn_locked();
        }
      } else if (frame->type == FrameType::progress) {
        std::shared_ptr<const KernelWorker::Progress> told;
        {
          std::lock_guard lock(mutex);
          auto it = gen->pending.find(frame->id);
          if (it == gen->pending.end()) continue;
          it->second.allowed = allowance_in(frame->body);
          told = it->second.progress;
        }
        if (told && *told) (*told)(frame->head, frame->body);
      } else if (frame->type == FrameType::declined) {
        std::optional<Send> send;
        std::vector<std::pair<Resolver, Reply>> answers;
        {
          std::lock_guard lock(mutex);
          auto it = gen->pending.find(frame->id);
          if (it == gen->pending.end()) continue;
          Pending p = std::move(it->second);
          gen->pending.erase(it);
          // It never ran: on to the worker that came after, first in line, as if it had just come.
          if (one_by_one.empty()) {
            send = enqueue_locked(std::move(p), answers);
          } else {
            one_by_one.push_front(std::move(p));
            send = next_one_by_one_locked(answers);
          }
        }
        deliver(std::move(send), answers);
      } else if (frame->type == FrameType::overdue) {
        {
          std::lock_guard lock(mutex);
          gen->overran.emplace(frame->id, frame->head);
          gen->ended_for_overrun = true;
        }
        ::kill(gen->pid, SIGKILL);
      } else {
        ending = "it sent an unexpected message";
        break;
      }
    }
    answer_for_ended(gen, std::move(ending));
  }

  // After a worker's stream ended: collects the process, answers or sends again the calls it held, and
  // starts the next worker when this one had started fine. `ending` says why a worker that never said
  // hello did not start (empty: it ended before it answered).
  void answer_for_ended(const std::shared_ptr<Generation>& gen, std::string ending) {
    // The stream has ended. A worker that closed it by ending is on its way out, and its own end says what ended
    // it; one that did not (or whose stream the host broke off) is ended here, and then the host ended it.
    ::shutdown(gen->fd, SHUT_RDWR);
    const bool by_itself = ending.empty() && ends_by_itself(gen->pid, kEndOnItsOwnMs);
    if (!by_itself) ::kill(gen->pid, SIGKILL);
    int status = 0;
    const bool reaped = ::waitpid(gen->pid, &status, 0) == gen->pid;

    std::map<std::uint64_t, Pending> orphans;
    bool greeted = false, overrun = false, silent = false, quiet = false;
    int taken = 0;
    {
      std::lock_guard lock(mutex);
      if (current == gen) current.reset();
      std::erase(departing, gen);
      orphans.swap(gen->pending);
      greeted = gen->greeted;
      overrun = gen->ended_for_overrun;
      silent = gen->ended_for_silence;
      quiet = stopping;
      taken = gen->calls_taken;
    }
    // The host's own ends (an operation past the limit, a frozen worker) are told apart by what it noted.
    const bool from_outside = reaped && by_itself && !overrun && !silent && ended_from_outside(status);
    if (!quiet) {
      std::fprintf(stderr, "korvel: the geometry kernel (process %d) %s%s%s; %zu call(s) in flight\n",
                   static_cast<int>(gen->pid), silent ? "stopped answering and was ended" : "stopped",
                   reaped ? " with " : "", reaped ? describe_end(status).c_str() : "", orphans.size());
    }
    if (ending.empty() && !greeted) ending = "it ended before it answered";
    const bool alone = orphans.size() == 1;
    std::vector<std::pair<Resolver, Reply>> answers;
    std::vector<Pending> again;     // sent again as they come, next to new calls
    std::vector<Pending> suspects;  // sent again one at a time
    for (auto& [id, p] : orphans) {
      // A half-written export leaves its temporary file behind: nobody else will remove it.
      remove_export_leftovers(p.command, *p.args);
      // Written by this thread alone, while it read the worker's frames.
      const auto reported = gen->overran.find(id);
      OrphanFacts facts;
      facts.command = p.command;
      facts.greeted = greeted;
      facts.ending = quiet;
      facts.ended_for_overrun = overrun;
      if (reported != gen->overran.end()) facts.overran_at = reported->second;
      const auto working = gen->working.find(id);
      if (working != gen->working.end()) facts.working_on = working->second;
      facts.alone = alone;
      facts.fresh = taken == 1;
      facts.ended_for_silence = silent;
      facts.from_outside = from_outside;
      facts.deaths = p.deaths;
      facts.ended_from_outside = p.ended_from_outside;
      facts.overran_before = p.ended.overran;
      facts.crashed_before = p.ended.crashed;
      switch (triage_orphan(facts)) {
        case OrphanFate::start_failed:
          answers.emplace_back(std::move(p.resolve), Reply::error(worker_start_failed_text(ending)));
          break;
        case OrphanFate::stopped:
          answers.emplace_back(std::move(p.resolve), Reply::error(worker_stopped_text(p.command)));
          break;
        case OrphanFate::overran:
          answers.emplace_back(std::move(p.resolve),
                               Reply::error(worker_overran_text(p.command, options.time_limit, p.allowed)));
          break;
        case OrphanFate::again_failing_one:
          p.ended.overran.push_back(reported->second);
          again.push_back(std::move(p));
          break;
        case OrphanFate::again_failing_crashed:
          p.ended.crashed.push_back(working->second);
          // What is left of the rebuild counts its workers afresh: another feature is blamed on deaths of its own.
          p.deaths = 0;
          p.ended_from_outside = 0;
          again.push_back(std::move(p));
          break;
        case OrphanFate::again:
          again.push_back(std::move(p));
          break;
        case OrphanFate::again_after_outside:
          ++p.ended_from_outside;
          again.push_back(std::move(p));
          break;
        case OrphanFate::one_by_one:
          ++p.deaths;
          suspects.push_back(std::move(p));
          break;
      }
    }
    for (auto& [resolve, reply] : answers) resolve(std::move(reply));
    answers.clear();
    std::vector<std::optional<Send>> sends;
    {
      std::lock_guard lock(mutex);
      // A worker that had started fine is replaced at once, so the next call finds it ready.
      if (greeted && !quiet && !current && !stopping) (void)spawn_locked();
      // A call that died alone goes first, so that its next worker is one that started for it.
      for (auto& p : suspects) {
        if (alone)
          one_by_one.push_front(std::move(p));
        else
          one_by_one.push_back(std::move(p));
      }
      for (auto& p : again) {
        if (one_by_one.empty())
          sends.push_back(enqueue_locked(std::move(p), answers));
        else
          one_by_one.push_back(std::move(p));
      }
      sends.push_back(next_one_by_one_locked(answers));
    }
    for (auto& send : sends) deliver(std::move(send), answers), answers.clear();
  }

  // Ends a worker that holds calls but has said nothing for longer than its own watchdog allows:
  // it has stopped as a whole (frozen, or stopped by a signal) and would never answer.
  static void watch_silence(std::weak_ptr<State> weak) {
    for (;;) {
      double limit = 0;
      {
        auto self = weak.lock();
        if (!self) return;
        limit = self->silence_limit();
        std::lock_guard lock(self->mutex);
        if (self->stopping) return;
        auto watch = [limit](Generation& gen) {
          if (gen.greeted && !gen.pending.empty() && !gen.ended_for_silence &&
              std::chrono::duration<double>(Clock::now() - gen.last_heard).count() > limit) {
            gen.ended_for_silence = true;
            ::kill(gen.pid, SIGKILL);
          }
        };
        if (self->current) watch(*self->current);
        for (const auto& gen : self->departing) watch(*gen);
      }
      std::this_thread::sleep_for(std::chrono::duration<double>(std::clamp(limit / 20, 0.05, 0.5)));
    }
  }
};

KernelWorker::KernelWorker(KernelWorkerOptions options) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
}

KernelWorker::~KernelWorker() {
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  // Their readers answer what is still in flight and let the processes go.
  if (state_->current) ::kill(state_->current->pid, SIGKILL);
  for (const auto& gen : state_->departing) ::kill(gen->pid, SIGKILL);
}

void KernelWorker::call(std::string_view command, std::string args_json, Resolver resolve, Progress progress) {
  Pending p;
  p.command = std::string(command);
  p.args = std::make_shared<const std::string>(std::move(args_json));
  p.resolve = std::move(resolve);
  if (progress) p.progress = std::make_shared<const Progress>(std::move(progress));
  state_->call(std::move(p));
}

void KernelWorker::start() {
  std::lock_guard lock(state_->mutex);
  if (state_->current || state_->stopping) return;
  auto started = state_->spawn_locked();
  if (!started) std::fprintf(stderr, "korvel: %s\n", worker_start_failed_text(started.error()).c_str());
}

int KernelWorker::pid() const {
  std::lock_guard lock(state_->mutex);
  return state_->current ? static_cast<int>(state_->current->pid) : 0;
}

KernelWorker& kernel_worker() {
  // Never destroyed: calls may still be in flight when the process exits.
  static auto* worker = [] {
    KernelWorkerOptions options;
    options.time_limit = kernel_time_limit_setting();
    const char* hooks = std::getenv("KORVEL_TEST_HOOKS");
    options.test_hooks = hooks != nullptr && std::string_view(hooks) == "1";
    return new KernelWorker(std::move(options));
  }();
  return *worker;
}

}  // namespace korvel
