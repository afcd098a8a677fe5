// What the process that runs the kernel sets up and watches: signal handling, time limits and the
// kernel operations that ran past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

void install_kernel_signal_handling();

// Sets the C library's allocator up for kernel work: few arenas, and large blocks served from the heap
// rather than mapped afresh for every call.
void tune_kernel_allocator();

// Runs a small cut and mesh once, so the kernel's lazily made parts (the mesher's and the booleans'
// thread pools among them) exist before the first call, whose time limit they would otherwise eat.
void warm_up_kernel();

// Gives the memory that the kernel's allocators and the C library keep for reuse back to the system,
// so a long session's resident size follows what it holds, not what it once needed.
void release_free_kernel_memory();

// The bytes the C library's allocator holds for the process's live blocks, over all its arenas and mapped
// blocks: what the process uses, whichever thread's arena served it and whatever free memory it keeps.
std::size_t kernel_heap_in_use();

// Seconds one kernel operation may run (0: no limit); past it the operation is broken off where its
// algorithm allows and fails with a text saying so.
void set_kernel_time_limit(double seconds);

// Marks the calling thread's kernel operations as serving the call `tag` (0: none).
void set_kernel_operation_tag(std::uint64_t tag);
// The call the calling thread's kernel operations serve (0: none).
std::uint64_t kernel_operation_tag();

// Names what the calling thread's kernel operations work on within their call (a feature's id), so an
// overdue operation can be blamed on it and the faces they make are named after it; empty names nothing.
// The scope clears it again.
void set_kernel_operation_label(std::string_view label);
struct KernelOperationLabel {
  explicit KernelOperationLabel(std::string_view label) { set_kernel_operation_label(label); }
  ~KernelOperationLabel() { set_kernel_operation_label({}); }
  KernelOperationLabel(const KernelOperationLabel&) = delete;
  KernelOperationLabel& operator=(const KernelOperationLabel&) = delete;
};
// Told on the labelling thread each time a thread serving a call (`tag` not 0) names what it works on, and
// when it names nothing again (empty): a process that dies can so be known to have died at that work.
using KernelLabelListener = void (*)(std::uint64_t tag, std::string_view label);
void listen_to_kernel_operation_labels(KernelLabelListener listener);
// The label of the thread serving the call `tag` right now; empty when none is named.
std::string kernel_operation_label(std::uint64_t tag);

// One kernel operation made of the core's own work and the kernel entries it calls: they share one
// clock, so the whole counts against the time limit and an overdue one is seen by the watchdog.
class KernelOperation {
 public:
  KernelOperation();
  ~KernelOperation();
  KernelOperation(const KernelOperation&) = delete;
  KernelOperation& operator=(const KernelOperation&) = delete;
  // Whether the operation has run past the time limit by now: the work should stop and fail with
  // kernel_time_limit_text().
  bool overran() const;
};

// The seconds one kernel operation may run (0: no limit).
double kernel_time_limit();
// "stopped after running past the time limit of 60 s", with the limit in force.
std::string kernel_time_limit_text();
// Marks what the calling thread makes from now on as depending on the clock, as an operation broken
// off by the limit does (caches keep nothing made after it).
void count_kernel_overrun();
// How many of the calling thread's kernel operations have run past the time limit so far: a result made
// meanwhile depends on the clock, not only on its inputs.
std::uint64_t kernel_overrun_count();

// The tags of the operations running longer than the limit plus `grace` seconds: they ignored the
// break, and only ending the process stops them.
std::vector<std::uint64_t> overdue_kernel_operations(double grace);

// Memory running out: noted by the kernel's entries when an allocation inside them fails, and by callers
// that catch a failed allocation of their own. A process that ran out is best replaced once idle.
void note_kernel_out_of_memory();
bool kernel_ran_out_of_memory();

// Test faults inside a kernel operation (1 fault, 2 abort, 3 never return, 4 run until the limit,
// 5 run out of memory).
enum class KernelFault : int { segv = 1, abort = 2, stall = 3, slow = 4, oom = 5 };
void raise_kernel_fault(KernelFault fault);

}  // namespace korvel
