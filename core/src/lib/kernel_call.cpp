// The step a kernel call takes, told to the host, and the longer time one of its steps is allowed.
#include "kernel_call.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "occt/kernel_process.h"

namespace korvel {
namespace {

std::atomic<CallProgressListener> g_listener{nullptr};

std::mutex g_allowances_mutex;
std::map<std::uint64_t, double>& allowances() {
  static auto* kept = new std::map<std::uint64_t, double>();  // read by the watchdog until the process ends
  return *kept;
}

}  // namespace

void listen_to_call_progress(CallProgressListener listener) { g_listener.store(listener); }

void report_call_progress(std::string_view step, std::string_view detail_json) {
  const std::uint64_t tag = kernel_operation_tag();
  if (const CallProgressListener listener = g_listener.load(); listener && tag != 0) listener(tag, step, detail_json);
}

CallAllowance::CallAllowance(double seconds) : tag_(kernel_operation_tag()) {
  if (tag_ == 0 || !(seconds > 0)) return;
  std::lock_guard lock(g_allowances_mutex);
  allowances()[tag_] = seconds;
}

CallAllowance::~CallAllowance() {
  if (tag_ == 0) return;
  std::lock_guard lock(g_allowances_mutex);
  allowances().erase(tag_);
}

double call_allowance(std::uint64_t tag) {
  std::lock_guard lock(g_allowances_mutex);
  const auto it = allowances().find(tag);
  return it == allowances().end() ? 0 : it->second;
}

namespace {
std::map<std::uint64_t, double>& slow_steps() {
  static auto* kept = new std::map<std::uint64_t, double>();
  return *kept;
}
}  // namespace

void slow_step_for_test(std::uint64_t tag, double seconds) {
  std::lock_guard lock(g_allowances_mutex);
  slow_steps()[tag] = seconds;
}

void hold_step_for_test() {
  double seconds = 0;
  {
    std::lock_guard lock(g_allowances_mutex);
    const auto it = slow_steps().find(kernel_operation_tag());
    if (it == slow_steps().end()) return;
    seconds = it->second;
    slow_steps().erase(it);
  }
  // on the kernel's clock, as the writing itself is: the watchdog sees it run
  const KernelOperation held;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace korvel
