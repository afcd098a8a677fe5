// The calling thread's progress indicator of the kernel layer.
#include "kernel/progress.h"

#include <utility>

namespace korvel::kernel {
namespace {
// Holds one progress indicator per thread; ThreadProgress installs its own and puts the previous
// one back, so nested scopes must end in reverse order.
thread_local Handle(Message_ProgressIndicator) t_indicator;
}

// With no indicator set, the range is an empty one.
Message_ProgressRange thread_progress() { return Message_ProgressIndicator::Start(t_indicator); }

bool thread_break_requested() { return !t_indicator.IsNull() && thread_progress().UserBreak(); }

ThreadProgress::ThreadProgress(Handle(Message_ProgressIndicator) indicator) : previous_(std::move(t_indicator)) {
  t_indicator = std::move(indicator);
}

ThreadProgress::~ThreadProgress() { t_indicator = std::move(previous_); }

}  // namespace korvel::kernel
