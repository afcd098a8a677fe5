// What a kernel command's body, running in the kernel worker, tells the host of its call: the step it takes (which
// the page is shown), and a longer time than the limit for one long step that is no runaway (an export's writing).
#pragma once

#include <cstdint>
#include <string_view>

namespace korvel {

// Told on the reporting thread of each step a call takes: its tag, the step and the JSON object the page is shown.
using CallProgressListener = void (*)(std::uint64_t tag, std::string_view step, std::string_view detail_json);
void listen_to_call_progress(CallProgressListener listener);
// Tells the listener the step the calling thread's call (kernel_operation_tag) takes now; nothing outside a call or
// without a listener (the body run in the host, in a test).
void report_call_progress(std::string_view step, std::string_view detail_json);

// While it lives, the kernel operations of the calling thread's call may run `seconds` (when longer than the time
// limit) before the worker's watchdog takes them for runaways and ends the worker. What breaks off by itself at the
// limit (an algorithm that takes a progress range) still does: only the watchdog waits longer.
class CallAllowance {
 public:
  explicit CallAllowance(double seconds);
  ~CallAllowance();
  CallAllowance(const CallAllowance&) = delete;
  CallAllowance& operator=(const CallAllowance&) = delete;

 private:
  std::uint64_t tag_;
};

// The seconds the call `tag` was allowed (0: only the time limit).
double call_allowance(std::uint64_t tag);

// Test hook: the call `tag` holds its long step (an export's writing) for `seconds` inside a kernel operation before
// it takes it, as a busy machine's slow writing would; hold_step_for_test() does so for the calling thread's call.
void slow_step_for_test(std::uint64_t tag, double seconds);
void hold_step_for_test();

}  // namespace korvel
