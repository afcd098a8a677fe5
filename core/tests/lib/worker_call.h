// One call to a kernel worker, waited for: the worker tests' way of sending a command as the host does.
#pragma once

#include <future>
#include <string>
#include <string_view>

#include "kernel_worker.h"

namespace korvel::testing {

inline Reply call_worker(KernelWorker& worker, std::string_view command, std::string args) {
  std::promise<Reply> answered;
  auto future = answered.get_future();
  worker.call(command, std::move(args), [&answered](Reply r) { answered.set_value(std::move(r)); });
  return future.get();
}

}  // namespace korvel::testing
