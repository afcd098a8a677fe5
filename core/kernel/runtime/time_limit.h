// Time limits of kernel operations: the clock of each thread's running entry, the progress range
// that breaks an algorithm once its entry ran past the limit, and the list of entries overdue.
#pragma once

#include <Message_ProgressIndicator.hxx>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::kernel {

// The limit of one entry in seconds; 0 (the default) sets none.
void set_time_limit(double seconds);
double time_limit();

// "stopped after running past the time limit of 60 s".
std::string time_limit_text();

// Starts the calling thread's operation clock in the outermost entry; nested entries share it.
void begin_operation();
// Ends one entry begun with begin_operation; the outermost one stops the clock.
void end_operation();
class OperationScope {
 public:
  OperationScope();
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;
  // Whether this entry has run past the limit by now.
  bool overran() const;
};

// Whether the calling thread's running entry has run past the limit.
bool operation_overran();
// How many of the calling thread's outermost entries ended past the limit.
std::uint64_t overruns();

// The calling thread's indicator whose user break fires once the thread's running entry has run
// past the limit; the algorithm may ask from its own worker threads. Algorithms take its range
// through thread_progress().
const Handle(Message_ProgressIndicator)& deadline_indicator();

// Names the calling thread's entries for the overdue list (the call they belong to); 0 = none.
void set_operation_tag(std::uint64_t tag);

// Names what the calling thread works on within its call (a feature's id); empty = nothing named.
void set_operation_label(std::string_view label);
// The label of the thread serving the call `tag`, empty when none is named.
std::string operation_label(std::uint64_t tag);
// Counts a result of the calling thread as broken off by the time limit without an entry having run
// (a feature failed for an overrun in an earlier process): what follows depends on the clock too.
void count_overrun();

// The tags of the entries running longer than the limit plus `grace` seconds right now: they did not
// stop at the break (or could not be asked to).
std::vector<std::uint64_t> overdue_tags(double grace);

// A mutex whose waiting time does not count against the waiting entry's limit: the clock pauses
// while the lock is awaited and restarts once it is held.
class ClockedMutex {
 public:
  void lock();
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

}  // namespace korvel::kernel
