// Bindings of the kernel layer's process entries.
#include "occt/kernel_process.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>

#include "kernel/occt.h"
#include "occt/bindings.h"

namespace korvel {

void install_kernel_signal_handling() { occt_install_signal_handling(); }

void tune_kernel_allocator() {
  // Fewer arenas than the default of eight per core: each pool thread would keep its own, and what one
  // freed could not serve another.
  (void)::mallopt(M_ARENA_MAX, 4);
  // Setting any allocator option stops the C library from raising its mapping threshold as large blocks
  // come and go, and a rebuild's arrays of a few hundred kilobytes would each be mapped, faulted in page
  // by page and unmapped again. Fix the threshold where it would have risen to; the heap's free memory
  // still goes back to the system when the worker falls idle.
  constexpr int kMapAbove = 32 << 20;
  (void)::mallopt(M_MMAP_THRESHOLD, kMapAbove);
  (void)::mallopt(M_TRIM_THRESHOLD, 2 * kMapAbove);
}

void warm_up_kernel() {
  auto block = make_cylinder({0, 0, 0}, {0, 0, 1}, 10, 10);
  auto hole = make_cylinder({0, 0, -1}, {0, 0, 1}, 3, 12);
  if (!block || !hole) return;
  if (auto cut = boolean_shapes(*block, *hole, BooleanOp::cut)) (void)tessellate_shape(*cut, 0.1, 0.35);
}

void release_free_kernel_memory() {
  occt_release_free_memory();
  (void)::malloc_trim(0);
}

std::size_t kernel_heap_in_use() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

void note_kernel_out_of_memory() { occt_note_out_of_memory(); }
bool kernel_ran_out_of_memory() { return occt_ran_out_of_memory() != 0; }

void set_kernel_time_limit(double seconds) { occt_set_time_limit(seconds); }

namespace {
std::atomic<KernelLabelListener> g_label_listener{nullptr};
// The kernel keeps its own copy, for its watchdog.
thread_local std::uint64_t t_operation_tag = 0;
}  // namespace

void listen_to_kernel_operation_labels(KernelLabelListener listener) { g_label_listener.store(listener); }

void set_kernel_operation_tag(std::uint64_t tag) {
  t_operation_tag = tag;
  occt_set_operation_tag(tag);
}

std::uint64_t kernel_operation_tag() { return t_operation_tag; }

void set_kernel_operation_label(std::string_view label) {
  const std::string text(label);
  occt_set_operation_label(text.c_str());
  occt_set_naming_feature(text.c_str());
  if (const KernelLabelListener listener = g_label_listener.load(); listener && t_operation_tag != 0)
    listener(t_operation_tag, label);
}

std::string kernel_operation_label(std::uint64_t tag) {
  std::string label(64, '\0');
  for (;;) {
    const int n = occt_operation_label(tag, label.data(), static_cast<int>(label.size()) + 1);
    if (n <= static_cast<int>(label.size())) {
      label.resize(static_cast<std::size_t>(n));
      return label;
    }
    label.resize(static_cast<std::size_t>(n));
  }
}

double kernel_time_limit() { return occt_time_limit(); }

std::string kernel_time_limit_text() {
  char buf[96];
  std::snprintf(buf, sizeof buf, "stopped after running past the time limit of %g s", occt_time_limit());
  return buf;
}

KernelOperation::KernelOperation() { occt_operation_begin(); }
KernelOperation::~KernelOperation() { occt_operation_end(); }
bool KernelOperation::overran() const { return occt_operation_overran() != 0; }

void count_kernel_overrun() { occt_count_overrun(); }
std::uint64_t kernel_overrun_count() { return occt_overrun_count(); }

std::vector<std::uint64_t> overdue_kernel_operations(double grace) {
  std::vector<std::uint64_t> tags(16);
  for (;;) {
    const int n = occt_overdue_operations(grace, tags.data(), static_cast<int>(tags.size()));
    if (n <= static_cast<int>(tags.size())) {
      tags.resize(n);
      return tags;
    }
    tags.resize(n);
  }
}

void raise_kernel_fault(KernelFault fault) { (void)occt_test_fault(static_cast<int>(fault)); }

}  // namespace korvel
