// What the process that runs the kernel sets up and watches: signal handling, time limits and the
// kernel operations that ran past them.
#pragma once

#include <cstdint>
#include <vector>

namespace korvel {

void install_kernel_signal_handling();

// Runs a small cut and mesh once, so the kernel's lazily made parts (the mesher's and the booleans'
// thread pools among them) exist before the first call, whose time limit they would otherwise eat.
void warm_up_kernel();

// Seconds one kernel operation may run (0: no limit); past it the operation is broken off where its
// algorithm allows and fails with a text saying so.
void set_kernel_time_limit(double seconds);

// Marks the calling thread's kernel operations as serving the call `tag` (0: none).
void set_kernel_operation_tag(std::uint64_t tag);

// How many of the calling thread's kernel operations have run past the time limit so far: a result made
// meanwhile depends on the clock, not only on its inputs.
std::uint64_t kernel_overrun_count();

// The tags of the operations running longer than the limit plus `grace` seconds: they ignored the
// break, and only ending the process stops them.
std::vector<std::uint64_t> overdue_kernel_operations(double grace);

// Test faults inside a kernel operation (1 fault, 2 abort, 3 never return, 4 run until the limit).
enum class KernelFault : int { segv = 1, abort = 2, stall = 3, slow = 4 };
void raise_kernel_fault(KernelFault fault);

}  // namespace korvel
