// The calling thread's progress indicator of the kernel layer.
#include "kernel/runtime/progress.h"

#include "kernel/runtime/time_limit.h"

#include <utility>

namespace korvel::kernel {
namespace {
thread_local Handle(Message_ProgressIndicator) t_indicator;
}

Message_ProgressRange thread_progress() {
  return t_indicator.IsNull() ? deadline_indicator()->Start() : t_indicator->Start();
}

// An installed indicator replaces the time limit here: only its own UserBreak() is asked, and the
// operation clock counts only when none is installed.
bool thread_break_requested() { return t_indicator.IsNull() ? operation_overran() : thread_progress().UserBreak(); }

ThreadProgress::ThreadProgress(Handle(Message_ProgressIndicator) indicator) : previous_(std::move(t_indicator)) {
  t_indicator = std::move(indicator);
}

// Scopes must end in reverse order of their making, or an older indicator would overwrite a newer
// one.
ThreadProgress::~ThreadProgress() { t_indicator = std::move(previous_); }

}  // namespace korvel::kernel
