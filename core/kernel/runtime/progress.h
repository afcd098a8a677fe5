// The progress range that long kernel algorithms run under, so that a break asked for on the calling thread stops them.
#pragma once

#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressRange.hxx>

namespace korvel::kernel {

// The range to hand to every algorithm that takes one: the calling thread's indicator when one is
// installed (its UserBreak() stops the algorithm), otherwise the time limit's, which stops it once the
// thread's running entry has run past the limit (never, while no limit is set).
Message_ProgressRange thread_progress();

// True once the calling thread's indicator asks for a break, or its entry ran past the time limit;
// loops of several algorithms stop then.
bool thread_break_requested();

// Installs an indicator for the calling thread while it lives; the one before it comes back after.
class ThreadProgress {
 public:
  explicit ThreadProgress(Handle(Message_ProgressIndicator) indicator);
  ~ThreadProgress();
  ThreadProgress(const ThreadProgress&) = delete;
  ThreadProgress& operator=(const ThreadProgress&) = delete;

 private:
  Handle(Message_ProgressIndicator) previous_;
};

}  // namespace korvel::kernel
