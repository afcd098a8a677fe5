// The host's allocator settings and its trimmer thread.
#include "host_memory.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvel {

namespace {

// An answer at least this large is followed by a trim of its own, even while other calls run.
constexpr std::size_t kLargeAnswer = std::size_t(4) << 20;
constexpr auto kIdleAfter = std::chrono::milliseconds(500);

struct Trimmer {
  std::mutex mutex;
  std::condition_variable wake;
  int running = 0;
  bool dirty = false;       // requests ended since the last trim
  bool large_done = false;  // a large answer ended since the last trim
  std::chrono::steady_clock::time_point last_end;

  [[noreturn]] void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait_for(lock, std::chrono::seconds(1));
      const bool idle = running == 0 && dirty && std::chrono::steady_clock::now() - last_end >= kIdleAfter;
      if (!large_done && !idle) continue;
      large_done = false;
      dirty = false;
      lock.unlock();
      (void)::malloc_trim(0);
      lock.lock();
    }
  }
};

Trimmer& trimmer() {
  // Never destroyed: its thread runs for the life of the process.
  static auto* t = [] {
    auto* made = new Trimmer();
    std::thread([made] { made->run(); }).detach();
    return made;
  }();
  return *t;
}

}  // namespace

void tune_host_allocator() {
  // Few arenas: with one per pool thread, memory one thread freed could not serve another, and each
  // arena would keep its own share of what the largest answers once needed.
  (void)::mallopt(M_ARENA_MAX, 2);
  // Answers of a megabyte or more are mapped on their own and unmapped when freed. (Left to itself the
  // C library raises this threshold after each large block freed, and later large answers come from the
  // heap, where they leave holes that are seldom given back.)
  (void)::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  (void)trimmer();
}

void note_request_started() {
  Trimmer& t = trimmer();
  std::lock_guard lock(t.mutex);
  ++t.running;
}

void note_request_ended(std::size_t answer_bytes) {
  Trimmer& t = trimmer();
  {
    std::lock_guard lock(t.mutex);
    --t.running;
    t.dirty = true;
    t.last_end = std::chrono::steady_clock::now();
    if (answer_bytes < kLargeAnswer) return;
    t.large_done = true;
  }
  t.wake.notify_one();
}

}  // namespace korvel
