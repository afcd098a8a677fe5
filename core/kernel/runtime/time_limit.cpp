// Operation clocks in a fixed table of per-thread slots, read without locks by the breaks and the watchdog.
#include "kernel/runtime/time_limit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/occt.h"

namespace korvel::kernel {
namespace {

// The steady clock never jumps when the system time is changed, so differences of two readings are
// true durations.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Zero, negative, NaN and infinite input all give 0, which as a limit means none. The cap of 1e9
// seconds gives 1e18 ns, so even limit plus grace, at most 2e18, fits in 64 signed bits.
std::int64_t to_ns(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
  return static_cast<std::int64_t>(std::min(seconds, 1e9) * 1e9);
}

std::atomic<std::int64_t> g_limit_ns{0};

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<std::int64_t> started{0};  // 0: no entry running, or it waits for a lock
  std::atomic<std::uint64_t> tag{0};
  // What the thread works on inside its call (a feature's id), for the overdue list; read rarely.
  std::mutex label_mutex;
  std::string label;
};

// Threads beyond the table run unwatched and unbroken; the pools stay far below it.
constexpr int kSlots = 1024;
Slot g_slots[kSlots];
std::atomic<int> g_slots_used{0};  // the watchdog scans only the slots ever taken

// Claims a table slot on the thread's first use of it and gives it back at thread exit. When all
// slots are taken, slot stays null, which every user of it has to allow for.
struct ThreadSlot {
  Slot* slot = nullptr;
  int depth = 0;
  ThreadSlot() {
    for (int i = 0; i < kSlots; ++i) {
      // The exchange tests and claims in one step, so two threads cannot both get the same slot.
      if (g_slots[i].taken.exchange(true)) continue;
      slot = &g_slots[i];
      int used = g_slots_used.load();
      // Raises the scan bound to cover index i and never lowers it: claiming index 4 while it
      // reads 3 makes it 5. A failed exchange reloads used, so a larger value from another thread
      // ends the loop.
      while (used < i + 1 && !g_slots_used.compare_exchange_weak(used, i + 1)) {
      }
      break;
    }
  }
  ~ThreadSlot() {
    if (!slot) return;
    slot->started = 0;
    slot->tag = 0;
    {
      std::lock_guard lock(slot->label_mutex);
      slot->label.clear();
    }
    // Released last, so the next thread to claim the slot finds no clock, tag or label left from
    // this one.
    slot->taken = false;
  }
};

thread_local ThreadSlot t_slot;
thread_local std::uint64_t t_overruns = 0;

// True once the running time exceeds limit plus extra: with a limit of 60 s and 5 s extra, just
// after 65 s. It reads only atomics, so other threads may ask about a slot they do not own.
bool past_limit(const Slot* slot, std::int64_t extra_ns) {
  const std::int64_t limit = g_limit_ns.load(std::memory_order_relaxed);
  if (limit == 0 || slot == nullptr) return false;
  const std::int64_t started = slot->started.load(std::memory_order_relaxed);
  return started != 0 && now_ns() - started > limit + extra_ns;
}

// Answers the algorithm's user-break question for the entry that started it, from any thread.
class DeadlineIndicator : public Message_ProgressIndicator {
 public:
  explicit DeadlineIndicator(const Slot* slot) : slot_(slot) {}
  Standard_Boolean UserBreak() override { return past_limit(slot_, 0); }

 protected:
  // The base class requires Show; this indicator only answers breaks and displays nothing.
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

 private:
  const Slot* slot_;
};

}  // namespace

void set_time_limit(double seconds) { g_limit_ns = to_ns(seconds); }
double time_limit() { return static_cast<double>(g_limit_ns.load()) / 1e9; }

std::string time_limit_text() {
  char buf[96];
  std::snprintf(buf, sizeof buf, "stopped after running past the time limit of %g s", time_limit());
  return buf;
}

// Depth is counted even without a slot, so begins and ends still pair up.
void begin_operation() {
  if (t_slot.depth++ == 0 && t_slot.slot) t_slot.slot->started = now_ns();
}

void end_operation() {
  if (t_slot.depth == 0) return;
  if (--t_slot.depth != 0 || !t_slot.slot) return;
  // Must be asked before the clock is zeroed, since a stopped clock is never past the limit.
  if (past_limit(t_slot.slot, 0)) ++t_overruns;
  t_slot.slot->started = 0;
}

OperationScope::OperationScope() { begin_operation(); }

OperationScope::~OperationScope() { end_operation(); }

bool OperationScope::overran() const { return past_limit(t_slot.slot, 0); }

bool operation_overran() { return past_limit(t_slot.slot, 0); }

std::uint64_t overruns() { return t_overruns; }

const Handle(Message_ProgressIndicator)& deadline_indicator() {
  // Bound once per thread to its slot; the slot table is static, so the pointer stays valid for
  // worker threads that ask.
  thread_local const Handle(Message_ProgressIndicator) indicator = new DeadlineIndicator(t_slot.slot);
  return indicator;
}

void set_operation_tag(std::uint64_t tag) {
  if (t_slot.slot) t_slot.slot->tag = tag;
}

void set_operation_label(std::string_view label) {
  if (!t_slot.slot) return;
  std::lock_guard lock(t_slot.slot->label_mutex);
  t_slot.slot->label.assign(label);
}

std::string operation_label(std::uint64_t tag) {
  if (tag == 0) return {};
  const int used = g_slots_used.load();
  for (int i = 0; i < used; ++i) {
    if (!g_slots[i].taken || g_slots[i].tag != tag) continue;
    std::lock_guard lock(g_slots[i].label_mutex);
    // An empty label does not end the search, as another slot may carry the same tag.
    if (!g_slots[i].label.empty()) return g_slots[i].label;
  }
  return {};
}

void count_overrun() { ++t_overruns; }

std::vector<std::uint64_t> overdue_tags(double grace) {
  std::vector<std::uint64_t> out;
  const std::int64_t extra = to_ns(grace);
  const int used = g_slots_used.load();
  for (int i = 0; i < used; ++i) {
    // An entry whose thread set no tag is listed as 0.
    if (g_slots[i].taken && past_limit(&g_slots[i], extra)) out.push_back(g_slots[i].tag);
  }
  return out;
}

void ClockedMutex::lock() {
  // An uncontended lock leaves the clock untouched. Otherwise it reads 0 during the wait, so the
  // entry is neither broken nor listed as overdue meanwhile.
  if (mutex_.try_lock()) return;
  Slot* slot = t_slot.slot;
  const bool running = slot && slot->started != 0;
  if (running) slot->started = 0;
  mutex_.lock();
  if (running) slot->started = now_ns();
}

}  // namespace korvel::kernel

extern "C" void occt_set_time_limit(double seconds) { korvel::kernel::set_time_limit(seconds); }

extern "C" std::uint64_t occt_overrun_count() { return korvel::kernel::overruns(); }

extern "C" void occt_set_operation_tag(std::uint64_t tag) { korvel::kernel::set_operation_tag(tag); }

extern "C" void occt_set_operation_label(const char* label) {
  korvel::kernel::set_operation_label(label ? std::string_view(label) : std::string_view());
}

// Returns the label's full length even when the copy is cut, so a caller can tell: "abcdef" with
// capacity 4 writes "abc" and the terminator and returns 6.
extern "C" int occt_operation_label(std::uint64_t tag, char* out, int capacity) {
  const std::string label = korvel::kernel::operation_label(tag);
  if (out != nullptr && capacity > 0) {
    const std::size_t n = std::min<std::size_t>(label.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, label.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(label.size());
}

extern "C" void occt_operation_begin(void) { korvel::kernel::begin_operation(); }

extern "C" void occt_operation_end(void) { korvel::kernel::end_operation(); }

extern "C" int occt_operation_overran(void) { return korvel::kernel::operation_overran() ? 1 : 0; }

extern "C" double occt_time_limit() { return korvel::kernel::time_limit(); }

extern "C" void occt_count_overrun() { korvel::kernel::count_overrun(); }

// Returns how many were found, which may exceed what was written: three found with max 2 writes
// two tags and returns 3. A negative max writes none.
extern "C" int occt_overdue_operations(double grace, std::uint64_t* tags, int max) {
  const std::vector<std::uint64_t> found = korvel::kernel::overdue_tags(grace);
  const int n = static_cast<int>(std::min<std::size_t>(found.size(), static_cast<std::size_t>(std::max(max, 0))));
  std::copy_n(found.begin(), n, tags);
  return static_cast<int>(found.size());
}
